/*
 * Checks a group of buttons that keeps one of them current and can steer a QStackedWidget. A click
 * or a call of setCurrentBtn goes in; out come sigBtnChecked for an accepted choice, sigBtnChanged
 * when the choice is a new one, and the page switch of the bound stack. A button's id is its
 * position and is matched with the page of the same index. Page objects write their activation
 * calls to a shared log, which lets one case check their order.
 */
#include "vorngroupbutton.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

namespace {

// The log is borrowed, not owned, so the list must outlive the pages. The case that uses it
// declares the list before the stack, which deletes its pages when it is destroyed.
class Page : public BaseWidget
{
public:
    Page(int id, QStringList *log)
        : m_id(id)
        , m_log(log)
    {
    }
    void afterActive() override { m_log->append(QStringLiteral("%1:active").arg(m_id)); }
    void afterDeactive() override { m_log->append(QStringLiteral("%1:deactive").arg(m_id)); }

private:
    int m_id;
    QStringList *m_log;
};

// findChildren returns the buttons in the order they became children, so position i here is the
// button with id i.
QList<QPushButton *> buttonsOf(VornGroupButton &group)
{
    return group.findChildren<QPushButton *>();
}

} // namespace

class tst_VornGroupButton : public QObject
{
    Q_OBJECT
private slots:
    void firstButtonIsCurrentSilently();
    void clicksDriveTheStack();
    void clickBeyondStackKeepsPage();
    void styleGuards();
    void setBtnCheckable();
    void activationReachesPages();
    void setCurrentBtnAlwaysSignals();
};

void tst_VornGroupButton::firstButtonIsCurrentSilently()
{
    VornGroupButton group;
    QCOMPARE(group.currentButtonId(), -1);
    // Attached before the buttons are added, or a signal sent while adding them would be missed.
    QSignalSpy checked(&group, &VornGroupButton::sigBtnChecked);
    QSignalSpy changed(&group, &VornGroupButton::sigBtnChanged);
    group.addButtons({QStringLiteral("A"), QStringLiteral("B")});
    QCOMPARE(group.currentButtonId(), 0);
    QVERIFY(buttonsOf(group).at(0)->isChecked());
    QCOMPARE(buttonsOf(group).at(1)->size(), QSize(80, 22));
    QCOMPARE(group.objectName(), QStringLiteral("Bordered"));
    QCOMPARE(group.layout()->contentsMargins(), QMargins(1, 1, 1, 1));
    QCOMPARE(checked.count() + changed.count(), 0);
}

void tst_VornGroupButton::clicksDriveTheStack()
{
    VornGroupButton group(VornGroupButton::Borderless);
    QCOMPARE(group.objectName(), QStringLiteral("Borderless"));
    QCOMPARE(group.layout()->spacing(), 20);
    group.addButtons({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    QStackedWidget stack;
    // One page for each button, so id 2 has somewhere to go. The stack takes ownership of the
    // pages.
    for (int i = 0; i < 3; ++i)
        stack.addWidget(new QWidget);
    group.bindStackedWidget(&stack, StackedWidgetParam());
    QCOMPARE(stack.currentIndex(), 0);
    QSignalSpy checked(&group, &VornGroupButton::sigBtnChecked);
    QSignalSpy changed(&group, &VornGroupButton::sigBtnChanged);
    buttonsOf(group).at(2)->click();
    QCOMPARE(checked.count(), 1);
    QCOMPARE(checked.at(0).at(0).toInt(), 2);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 2);
    QCOMPARE(stack.currentIndex(), 2);
    QCOMPARE(group.currentButtonId(), 2);
    // Pressing the current button again counts as checked but not as changed, hence 2 against 1.
    buttonsOf(group).at(2)->click();
    QCOMPARE(checked.count(), 2);
    QCOMPARE(changed.count(), 1);
}

void tst_VornGroupButton::clickBeyondStackKeepsPage()
{
    VornGroupButton group;
    group.addButtons({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    QStackedWidget stack;
    stack.addWidget(new QWidget);
    stack.addWidget(new QWidget);
    group.bindStackedWidget(&stack, StackedWidgetParam());
    QSignalSpy checked(&group, &VornGroupButton::sigBtnChecked);
    QSignalSpy changed(&group, &VornGroupButton::sigBtnChanged);
    // Button 2 has no page, as the stack holds only 0 and 1. Both signals still go out, yet the
    // current id and the page stay 0, so a receiver cannot take the signal as proof that the page
    // has changed.
    buttonsOf(group).at(2)->click();
    QCOMPARE(checked.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(group.currentButtonId(), 0);
    QCOMPARE(stack.currentIndex(), 0);
}

void tst_VornGroupButton::styleGuards()
{
    VornGroupButton custom(VornGroupButton::Custom);
    // A Custom group takes only buttons made by the caller, so this one is dropped and the id
    // stays -1.
    custom.addButton(QStringLiteral("ignored"));
    QCOMPARE(custom.currentButtonId(), -1);
    QVERIFY(custom.getMainLayout());
    auto *own = new QPushButton(QStringLiteral("own"));
    // The caller places the button in the layout and then registers it. As the first one
    // registered it becomes current and checked.
    custom.getMainLayout()->addWidget(own);
    custom.addCustomButton(own);
    QCOMPARE(custom.currentButtonId(), 0);
    QVERIFY(own->isChecked());

    VornGroupButton bordered;
    QCOMPARE(bordered.getMainLayout(), nullptr);
    // A local object, since a refused button stays with the caller. That it is still not checkable
    // afterwards shows the group left it as it was.
    QPushButton stranger;
    bordered.addCustomButton(&stranger);
    QCOMPARE(bordered.currentButtonId(), -1);
    QVERIFY(!stranger.isCheckable());
    // A Bordered group ignores the call, while the Borderless one below takes over both spacing
    // and margins.
    bordered.setSpacing(33);
    QVERIFY(bordered.layout()->spacing() != 33);

    VornGroupButton borderless(VornGroupButton::Borderless);
    borderless.setSpacing(33);
    borderless.setContentsMargins(1, 2, 3, 4);
    QCOMPARE(borderless.layout()->spacing(), 33);
    QCOMPARE(borderless.layout()->contentsMargins(), QMargins(1, 2, 3, 4));
}

void tst_VornGroupButton::setBtnCheckable()
{
    VornGroupButton group;
    group.addButtons({QStringLiteral("A"), QStringLiteral("B")});
    // Button 0 is the current one, and the current button cannot be made uncheckable, so nothing
    // changes. Button 1 is not current and loses both its checkable and its enabled state.
    group.setBtnCheckable(0, false);
    QVERIFY(buttonsOf(group).at(0)->isCheckable());
    QVERIFY(buttonsOf(group).at(0)->isEnabled());
    group.setBtnCheckable(1, false);
    QVERIFY(!buttonsOf(group).at(1)->isCheckable());
    QVERIFY(!buttonsOf(group).at(1)->isEnabled());
    // An id without a button is ignored. The single group then tries id 1, just past its end, and
    // its one button must stay as it was.
    group.setBtnCheckable(7, false);

    VornGroupButton single;
    single.addButton(QStringLiteral("A"));
    single.setBtnCheckable(1, false);
    QVERIFY(buttonsOf(single).at(0)->isCheckable());
}

void tst_VornGroupButton::activationReachesPages()
{
    QStringList log;
    VornGroupButton group;
    group.addButtons({QStringLiteral("A"), QStringLiteral("B")});
    QStackedWidget stack;
    stack.addWidget(new Page(0, &log));
    stack.addWidget(new Page(1, &log));
    StackedWidgetParam param;
    param.activeNotify = true;
    param.activeOnReclick = true;
    group.bindStackedWidget(&stack, param);
    buttonsOf(group).at(1)->click();
    // The whole log is compared, so binding the stack must have logged nothing.
    QCOMPARE(log, (QStringList{"0:deactive", "1:active"}));
    // The page is already current, so it is activated again with no deactivation before it, which
    // makes three entries.
    buttonsOf(group).at(1)->click();
    QCOMPARE(log.last(), QStringLiteral("1:active"));
    QCOMPARE(log.size(), 3);
    // Called on the group itself, these two are passed to the current page and add the entries at
    // 3 and 4.
    group.afterDeactive();
    group.afterActive();
    QCOMPARE(log.mid(3), (QStringList{"1:deactive", "1:active"}));

    // Bound again with the reclick notice off: neither the binding nor the press adds to the five
    // entries.
    param.activeOnReclick = false;
    group.bindStackedWidget(&stack, param);
    buttonsOf(group).at(1)->click();
    QCOMPARE(log.size(), 5);
}

void tst_VornGroupButton::setCurrentBtnAlwaysSignals()
{
    VornGroupButton group;
    group.addButtons({QStringLiteral("A"), QStringLiteral("B")});
    QSignalSpy checked(&group, &VornGroupButton::sigBtnChecked);
    QSignalSpy changed(&group, &VornGroupButton::sigBtnChanged);
    // Button 0 is already current, yet sigBtnChecked is sent; sigBtnChanged is not.
    group.setCurrentBtn(0);
    QCOMPARE(checked.count(), 1);
    QCOMPARE(changed.count(), 0);
    group.setCurrentBtn(1);
    QVERIFY(buttonsOf(group).at(1)->isChecked());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(group.currentButtonId(), 1);
    // With two buttons, 2 is just past the end and -1 just before the start. Both are ignored,
    // which leaves the checked count at 2 from the calls with 0 and 1.
    group.setCurrentBtn(2);
    group.setCurrentBtn(-1);
    QCOMPARE(checked.count(), 2);
}

QTEST_MAIN(tst_VornGroupButton)
#include "tst_vorngroupbutton.moc"
