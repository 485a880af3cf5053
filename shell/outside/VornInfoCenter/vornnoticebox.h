#pragma once

#include "vorninfocenter_global.h"

#include <QElapsedTimer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QTimer;
class QVBoxLayout;

// The firm's notices, newest on top, in a window of its own that leaves the
// rest of the program usable. It keeps the newest kMaxNotices; an older one
// drops off the bottom. A notice is listed once: another with the same id
// (when both have one), or else with the same title, text and address, adds
// nothing. A new notice brings the list back to its top, where it
// lands. A row whose notice has a web address shows it and opens that page
// when clicked (or on Return or Space once it has the focus). Every row takes
// the keyboard focus, shown by the skin, and Up and Down move it from row to
// row. Texts are shown as they came, never as markup, and cut as every box
// cuts a server's text (publicfuncs::shownPeerText): a notice's page shows
// the rest. The rows follow the list a moment later (kRowsQuietMs after the
// last notice of a burst, at most kRowsLatestMs after its first; at once
// when the box is shown or the keys need them), and are made only for the
// notices kept: a burst lays out no row of those it drops. GUI thread only.
class VORNINFOCENTER_EXPORT VornNoticeBox : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxNotices = 20;
    // A server may send hundreds of notices at once (at a log-in, after a
    // reconnect): their rows wait until the notices stop coming, so that
    // only the last ones are laid out; a flood still shows its newest ones
    // within a third of a second.
    static constexpr int kRowsQuietMs = 50;
    static constexpr int kRowsLatestMs = 300;

    explicit VornNoticeBox(QWidget *parent = nullptr);

    // False when the notice is listed already (as it is shown, cut); the
    // list is then unchanged.
    bool addNotice(const QString &title, const QString &alert, const QString &url = QString(),
                   const QString &id = QString());

    // The notices listed, newest first; their rows may follow a moment later.
    int count() const;
    QString titleAt(int row) const;
    QString alertAt(int row) const;
    // The web address a row opens; empty when it opens nothing.
    QString urlAt(int row) const;
    // What a click on the row does: false for a row without a page.
    bool openRow(int row);
    // The row that holds the keyboard focus; -1 when none does.
    int focusedRow() const;
    // Gives the focus to the row step rows below (above, when negative) the
    // one that has it, as far as the list goes, and scrolls it into view.
    void moveFocus(int step);
    // The list's scroll position: 0 while its top is shown.
    int scrollPosition() const;

    // For tests: runs `f` as it would run within the making of the rows,
    // while rows are due.
    void whileMakingRowsForTest(const std::function<void()> &f);
    // For tests: runs `f` while the notices that came since the rows were
    // last made have none, and none are due.
    void withRowsBehindForTest(const std::function<void()> &f);

signals:
    void pageRequested(const QString &url);

protected:
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Notice
    {
        QString title;
        QString alert;
        QString url;
        QString id;
        quint64 serial = 0;
    };

    // The row of notice `row`; null when it has none yet (its notice came
    // since the last makeRows, or the rows are being made): every caller
    // checks.
    QWidget *rowAt(int row) const;
    // Makes the rows of the notices that came since the last call and drops
    // those of the notices gone; the newest then has the focus, in view.
    void makeRows();

    QList<Notice> m_notices; // newest first
    quint64 m_lastSerial = 0;
    bool m_rowsDue = false;
    bool m_makingRows = false; // within makeRows: rows and notices differ
    QTimer *m_rowsTimer = nullptr;
    QElapsedTimer m_rowsDueSince;
    QVBoxLayout *m_rows = nullptr;
    QScrollArea *m_scroll = nullptr;
};
