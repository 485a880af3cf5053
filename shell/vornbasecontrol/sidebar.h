#pragma once

#include "vornbasecontrol_global.h"
#include "basewidget.h"

#include <QIcon>

#include <map>

class QPushButton;
class QVBoxLayout;
class RedPointToolButton;
class VornLine;

// Column of page buttons of which at most one is checked. The buttons are
// kept exclusive here rather than by a QButtonGroup: in a group Tab stops
// at the checked button only, and every page button must take the keys.
class VORNBASECONTROL_EXPORT SideBar : public BaseWidget
{
    Q_OBJECT

public:
    explicit SideBar(QWidget *parent = nullptr, const QString &path = QString());
    ~SideBar() override;

    QPushButton *addLogo();
    VornLine *addSeparator();
    void addStretch();
    RedPointToolButton *addToolButton(const QIcon &icon, int id, const QString &text, const bool &checkable,
                                      Qt::ToolButtonStyle style = Qt::ToolButtonTextUnderIcon);
    RedPointToolButton *addToolButton(const QString &text, int id, const bool &checkable,
                                      Qt::ToolButtonStyle style = Qt::ToolButtonTextOnly);
    RedPointToolButton *addToolButton(RedPointToolButton *button, int id, bool checkable);

    int getCurrCheckId() const;
    bool isCheck(int id) const;
    void setCheckId(int id);
    void setAllUnCheck();

signals:
    void signalClickButton(int id);

protected slots:
    virtual void slotsButtonClick(int id);

private:
    void joinGroup(RedPointToolButton *button, int id, bool checkable);

    std::map<int, RedPointToolButton *> m_buttons;
    QVBoxLayout *m_pLayout;
};
