#pragma once

#include "vorninfocenter_global.h"

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

// The firm's notices, newest on top, in a window of its own that leaves the
// rest of the program usable. It keeps the newest kMaxNotices; an older one
// drops off the bottom. A notice is listed once: another with the same id
// (when both have one), or else with the same title, text and address, adds
// nothing. A new notice brings the list back to its top, where it
// lands. A row whose notice has a web address shows it and opens that page
// when clicked (or on Return or Space once it has the focus). Every row takes
// the keyboard focus, shown by the skin, and Up and Down move it from row to
// row. Texts are shown as they came, never as markup. GUI thread only.
class VORNINFOCENTER_EXPORT VornNoticeBox : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxNotices = 20;

    explicit VornNoticeBox(QWidget *parent = nullptr);

    // False when the notice is listed already; the list is then unchanged.
    bool addNotice(const QString &title, const QString &alert, const QString &url = QString(),
                   const QString &id = QString());

    // The notices shown, newest first.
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

signals:
    void pageRequested(const QString &url);

protected:
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *rowAt(int row) const;

    QVBoxLayout *m_rows = nullptr;
    QScrollArea *m_scroll = nullptr;
};
