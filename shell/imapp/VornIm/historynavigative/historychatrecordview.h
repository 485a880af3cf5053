#pragma once

#include "vornim_global.h"
#include "historynavigative/historyrecords.h"

#include <QListView>

#include <functional>
#include <limits>

class HistoryChatRecordDelegate;
class HistoryChatRecordModel;
class QMenu;

// The list of the history panel: text results (mode 0) or pictures by day
// (mode 1). Tells its owner when it was scrolled to the bottom; on the
// picture page a context menu copies or saves the picture under the press.
class VORNIM_EXPORT HistoryChatRecordView : public QListView
{
    Q_OBJECT
    Q_PROPERTY(QString keyword READ keyword)

public:
    using ClickCallback = std::function<void(qint64 svrmsgid, uint msgtime)>;

    HistoryChatRecordView(int mode, ClickCallback onClick, QWidget *parent = nullptr);
    // The model and the delegate have no Qt parent; the view deletes them.
    ~HistoryChatRecordView() override;

    void appendRecords(const QVariant &rows);
    void clearHistory();

    QString keyword() const { return m_keyword; }
    void setKeyword(const QString &keyword) { m_keyword = keyword; }
    bool searching() const { return m_searching; }
    void setSearching(bool searching) { m_searching = searching; }
    qint64 lastLoadedId() const { return m_lastLoadedId; }
    void setLastLoadedId(qint64 id) { m_lastLoadedId = id; }

    int mode() const { return m_mode; }
    HistoryChatRecordModel *recordModel() const { return m_model; }
    HistoryChatRecordDelegate *recordDelegate() const { return m_delegate; }
    QMenu *contextMenu() const { return m_menu; }

    static QString notFoundText();

signals:
    void signalHistoryClear();
    void signalScrollMaxValueTriggle();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void copyImage();
    void saveImageAs();

    int m_mode;
    bool m_searching = false;
    QString m_menuImagePath;
    QString m_keyword;
    qint64 m_lastLoadedId = std::numeric_limits<qint64>::max();
    HistoryChatRecordDelegate *m_delegate = nullptr;
    HistoryChatRecordModel *m_model = nullptr;
    QMenu *m_menu = nullptr;
};
