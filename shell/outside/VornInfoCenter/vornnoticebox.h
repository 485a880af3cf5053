#pragma once

#include "vorninfocenter_global.h"

#include <QWidget>

class QVBoxLayout;

// The firm's notices, newest on top, in a window of its own that leaves the
// rest of the program usable. It keeps the newest kMaxNotices; an older one
// drops off the bottom. Texts are shown as they came, never as markup.
// GUI thread only.
class VORNINFOCENTER_EXPORT VornNoticeBox : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxNotices = 20;

    explicit VornNoticeBox(QWidget *parent = nullptr);

    void addNotice(const QString &title, const QString &alert);

    // The notices shown, newest first.
    int count() const;
    QString titleAt(int row) const;
    QString alertAt(int row) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *rowAt(int row) const;

    QVBoxLayout *m_rows = nullptr;
};
