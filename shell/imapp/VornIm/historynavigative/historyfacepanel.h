#pragma once

#include "vornim_global.h"
#include "immsgmanager/messagedef.h"
#include "resource/resourcehelper.h"

#include <QList>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>

class FaceInputWnd;
class HistoryChatRecordView;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;

// Side panel of a one-to-one chat: keyword search over the local text
// history with the peer (page 0) and a gallery of the pictures exchanged,
// by day (page 1). GUI thread only; database pages are read synchronously,
// pictures arrive from the downloader before they are shown.
class VORNIM_EXPORT HistoryFacePanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTextPageSize = 40;
    static constexpr int kImagePageSize = 50;
    static constexpr unsigned int kNoDownload = 0xFFFFFFFFu;

    explicit HistoryFacePanel(QWidget *parent = nullptr);
    ~HistoryFacePanel() override;

    void setUserID(quint64 uid);
    void setCurrentView(int page);
    void refresh();
    void doFind(const QString &keyword, bool append, qint64 beforeId);
    void downloadImages(const QVector<Imx::FileReqItem> &items,
                        std::function<void(const QVector<Imx::FileReqItem> &)> done);

    FaceInputWnd *searchBox() const { return m_search; }
    HistoryChatRecordView *textView() const { return m_textView; }
    HistoryChatRecordView *imageView() const { return m_imageView; }
    QStackedWidget *stack() const { return m_stack; }
    QLabel *titleLabel() const { return m_title; }
    QPushButton *closeButton() const { return m_close; }
    bool hasMoreResults() const { return m_more; }
    unsigned int downloadRequestId() const { return m_downloadId; }
    quint64 userId() const { return m_uid; }

signals:
    void signalItemClicked(qint64 svrmsgid, uint timestamp);
    void signalClickPanel();

public slots:
    void clickedClose();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onSearch(const QString &text);
    void onNextTextPage();
    void fillPageLater();
    void onNextImagePage();
    void onMessagesStored(const QList<MessageDef::Message> &messages);
    QString displayName(quint64 uid) const;

    FaceInputWnd *m_search = nullptr;
    HistoryChatRecordView *m_textView = nullptr;
    HistoryChatRecordView *m_imageView = nullptr;
    QStackedWidget *m_stack = nullptr;
    quint64 m_uid = 0;
    QString m_headPath;
    QString m_keyword;
    bool m_more = true;
    // The text page being shown: where the next one starts, how much of it
    // is found, whether it still looks on by itself, and which search it
    // belongs to.
    qint64 m_nextStart = 0;
    int m_pageFound = 0;
    bool m_filling = false;
    quint64 m_searchRun = 0;
    unsigned int m_downloadId = kNoDownload;

    QLabel *m_title = nullptr;
    QPushButton *m_close = nullptr;
    // Guards download replies that come after the panel is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
