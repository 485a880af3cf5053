/*
 * Declares the title strip, whose parts exist only after createTitleBar(). Creation is a virtual
 * step apart from the constructor, so a subclass can build a different strip; virtual calls made
 * inside a constructor would not reach it.
 */
#pragma once

#include "vornbasecontrol_global.h"
#include "basewidget.h"
#include "windowcontrolbox.h"

class QLabel;
class QPushButton;

// Title strip of a frameless window: icon, title and control box.
class VORNBASECONTROL_EXPORT TitleBar : public BaseWidget
{
    Q_OBJECT

public:
    explicit TitleBar(QWidget *parent = nullptr, const QString &path = QString());
    ~TitleBar() override;

    // Null controls the title bar's parent.
    virtual void createTitleBar(QWidget *window = nullptr);

    // Null until createTitleBar() has run, as are iconButton() and titleLabel().
    WindowControlBox *windowControlBox() const { return m_controlBox; }
    void setControlFlag(const WindowControlBox::ControlFlag &flag, bool on = true);
    void setControlFlags(const WindowControlBox::ControlFlags &flags);
    // Shows a given picture, whereas setIconName() leaves the picture to the style sheet rule for
    // that object name.
    void setIcon(const QIcon &icon);
    void setIconName(const QString &name);
    void setWinTitle(const QString &title, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

    QPushButton *iconButton() const { return m_iconBtn; }
    QLabel *titleLabel() const { return m_titleLabel; }

signals:
    void mainWndMinimized();
    void mainWndMaximized();
    void mainWndClose();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

protected slots:
    void onClose();
    void onMaximinzed();
    void onMinimized();

private:
    QString m_iconName;
    // The three widgets are children of the title bar and are deleted with it.
    QPushButton *m_iconBtn = nullptr;
    QLabel *m_titleLabel = nullptr;
    WindowControlBox *m_controlBox = nullptr;
};
