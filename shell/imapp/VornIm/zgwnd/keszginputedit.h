#pragma once

#include "vornim_global.h"

#include <QLineEdit>
#include <QStringList>
#include <QVector>

#include <cstdint>

class QListView;
class QModelIndex;
class QStringListModel;
class tst_KesZGPopDlg;

namespace VornData {
struct CodeInfo;
}

// Stock field of the diagnosis form: every typed text asks the data
// controller's code search, and the matches pop up below the field.
// GUI thread only.
class VORNIM_EXPORT KesZGInputEdit : public QLineEdit
{
    Q_OBJECT

public:
    static constexpr uint32_t kIdle = 0xFFFFFFFFu;

    explicit KesZGInputEdit(QWidget *parent = nullptr);
    KesZGInputEdit(QStringList entries, QWidget *parent = nullptr);
    ~KesZGInputEdit() override;

    bool isValidInput() const { return m_valid; }
    // Full entries ("name prefixedcode") of the last answered search.
    const QStringList &entries() const { return m_entries; }
    QListView *popupList() const { return m_list; }
    // The bare code of a prefixed one ("sh600000" -> "600000").
    static QString withoutMarketPrefixes(QString text);

signals:
    void signalInvalidInput(bool valid);

public slots:
    void setCompleter(const QString &text);
    void completeText(const QModelIndex &index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    friend class ::tst_KesZGPopDlg;

    void init();
    bool doFind(const QString &text);
    void onCodeInfo(uint32_t reqId, const QVector<VornData::CodeInfo> &results, int32_t err, const QString &searched);

    uint32_t m_reqId = kIdle;
    bool m_valid = false;
    QStringList m_entries;
    QListView *m_list = nullptr;
    QStringListModel *m_model = nullptr;
};
