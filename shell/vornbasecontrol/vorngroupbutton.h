/*
 * Declares a button row with three looks that can drive a stacked widget. Bordered and Borderless
 * rows create their buttons from text, while a Custom row takes finished ones.
 */
#pragma once

#include "basewidget.h"
#include "vornbasecontrol_global.h"

#include <QList>
#include <QSize>
#include <QStringList>

class QButtonGroup;
class QHBoxLayout;
class QPushButton;
class QStackedWidget;

struct StackedWidgetParam
{
    /* Calls afterDeactive() and afterActive() on pages as buttons switch them. */
    bool activeNotify = false;
    /* Calls afterActive() again when the current button is clicked; needs activeNotify as well. */
    bool activeOnReclick = false;
};

class VORNBASECONTROL_EXPORT VornGroupButton : public BaseWidget
{
    Q_OBJECT
public:
    enum Style {
        Bordered = 0,
        Borderless = 1,
        Custom = 2,
    };

    explicit VornGroupButton(Style style = Bordered, QWidget *parent = nullptr);

    void addButton(const QString &text);
    void addButtons(const QStringList &texts);
    void addCustomButton(QPushButton *button);
    void addStretch(int stretch);
    /* Null unless the style is Custom. */
    QHBoxLayout *getMainLayout() const;
    void setButtonSize(const QSize &size);
    /* Works for Borderless only, like setSpacing(); other styles ignore the call. */
    void setContentsMargins(int left, int top, int right, int bottom);
    void setSpacing(int spacing);
    int currentButtonId() const;
    void setCurrentBtn(int id);
    void setBtnCheckable(int id, bool checkable);
    void bindStackedWidget(QStackedWidget *stack, const StackedWidgetParam &param);

    void afterActive() override;
    void afterDeactive() override;

signals:
    /* Sent at every click, even on the current button; sigBtnChanged follows only when the id
       differs. */
    void sigBtnChecked(int id);
    void sigBtnChanged(int id);

public slots:
    void onBtnClicked(int id);
    void onBtnToggled(int id, bool checked);
    void _handleActive();
    void _handleDeactive();

private:
    void appendToGroup(QPushButton *button);

    Style m_style = Bordered;
    QHBoxLayout *m_mainLayout = nullptr;
    QButtonGroup *m_group = nullptr;
    /* Position equals group id, so the order must not change. */
    QList<QPushButton *> m_buttons;
    QSize m_buttonSize{80, 22};
    int m_currentId = 0;
    QStackedWidget *m_stack = nullptr;
    StackedWidgetParam m_stackParam;
};
