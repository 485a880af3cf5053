/*
 * Tests a box with minimise, maximise and close buttons and a title bar that hosts one. The
 * buttons act on a control window that is given apart from the parent and may be null. The
 * maximise button shows its state through its object name, expandBtn or narrowBtn, so that style
 * sheets can select on it. The title bar gets its box, label and icon button from
 * createTitleBar(), and the tests call setters both before and after that step.
 */
#include "titlebar.h"
#include "windowcontrolbox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

QString visibleButtons(WindowControlBox *box)
{
    QStringList names;
    for (QPushButton *b : {box->minButton(), box->maxButton(), box->closeButton()}) {
        // isVisibleTo() tells whether the button would appear once the box is shown, so this works
        // for boxes that are not on screen, where isVisible() is false. The fixed order min, max,
        // close lets callers compare plain strings.
        if (b->isVisibleTo(box))
            names << b->objectName();
    }
    return names.join(' ');
}

QColor centreOf(QWidget *w)
{
    const QImage image = w->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

class tst_TitleBar : public QObject
{
    Q_OBJECT

private slots:
    void controlBoxForm();
    void controlFlags_data();
    void controlFlags();
    void closeOnRelease();
    void maximiseAndRestore();
    void renameRestyles();
    void withoutWindow();
    void restoreWindow();
    void titleBarBuild();
    void iconButton();
    void titleFollowsWindow();
};

void tst_TitleBar::controlBoxForm()
{
    WindowControlBox box;
    QCOMPARE(box.objectName(), QStringLiteral("WindowControlBox"));
    QCOMPARE(box.windowTitle(), QStringLiteral("Form"));
    QCOMPARE(visibleButtons(&box), QStringLiteral("minBtn expandBtn closeBtn"));
    // NoFocus keeps a click on these buttons from taking the keyboard focus away from the window's
    // content.
    for (QPushButton *b : {box.minButton(), box.maxButton(), box.closeButton()}) {
        QVERIFY(b->text().isEmpty());
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    }
    auto *outer = qobject_cast<QHBoxLayout *>(box.layout());
    QVERIFY(outer);
    QCOMPARE(outer->objectName(), QStringLiteral("horizontalLayout"));
    QCOMPARE(outer->spacing(), 4);
    auto *inner = box.findChild<QHBoxLayout *>(QStringLiteral("hBoxLayout"));
    QVERIFY(inner);
    QCOMPARE(inner->spacing(), 1);
    QCOMPARE(inner->contentsMargins(), QMargins());

    QWidget named;
    WindowControlBox own(&named);
    // The box names itself when it is built; a name set afterwards must win.
    own.setObjectName(QStringLiteral("mine"));
    QCOMPARE(own.objectName(), QStringLiteral("mine"));
}

void tst_TitleBar::controlFlags_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("visible");
    // The rows show the bits: 1 is minimise, 2 maximise and 8 close, so 11 = 1 + 2 + 8 gives all
    // three buttons.
    QTest::newRow("11") << 11 << "minBtn expandBtn closeBtn";
    QTest::newRow("8") << 8 << "closeBtn";
    QTest::newRow("1") << 1 << "minBtn";
    QTest::newRow("3") << 3 << "minBtn expandBtn";
    QTest::newRow("0") << 0 << "";
}

void tst_TitleBar::controlFlags()
{
    QFETCH(int, flags);
    QFETCH(QString, visible);
    WindowControlBox box;
    box.setControlFlags(WindowControlBox::ControlFlags(flags));
    QCOMPARE(visibleButtons(&box), visible);

    // setControlFlags() replaces the whole set, while setControlFlag() switches one button and
    // leaves the others as they are.
    box.setControlFlags(WindowControlBox::CloseButton);
    box.setControlFlag(WindowControlBox::MinimizeButton, true);
    QCOMPARE(visibleButtons(&box), QStringLiteral("minBtn closeBtn"));
    box.setControlFlag(WindowControlBox::CloseButton, false);
    QCOMPARE(visibleButtons(&box), QStringLiteral("minBtn"));
}

void tst_TitleBar::closeOnRelease()
{
    QWidget window;
    window.resize(300, 200);
    WindowControlBox box(&window, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    bool visibleAtSignal = false;
    int closes = 0;
    connect(&box, &WindowControlBox::mainWndClose, this, [&] {
        // Records whether the window is still visible when the signal arrives: receivers are told
        // before the window closes, not after.
        visibleAtSignal = window.isVisible();
        ++closes;
    });
    // Pressing alone must do nothing; the window closes on release.
    QTest::mousePress(box.closeButton(), Qt::LeftButton);
    QCOMPARE(closes, 0);
    QVERIFY(window.isVisible());
    QTest::mouseRelease(box.closeButton(), Qt::LeftButton);
    QCOMPARE(closes, 1);
    QVERIFY(visibleAtSignal);
    QVERIFY(!window.isVisible());
}

void tst_TitleBar::maximiseAndRestore()
{
    QWidget window;
    window.setGeometry(50, 50, 300, 200);
    WindowControlBox box(&window, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy maximised(&box, &WindowControlBox::mainWndMaximized);

    QTest::mouseClick(box.maxButton(), Qt::LeftButton);
    QVERIFY(window.isMaximized());
    QCOMPARE(box.maxButton()->objectName(), QStringLiteral("expandBtn"));
    QTest::mouseClick(box.maxButton(), Qt::LeftButton);
    QVERIFY(!window.isMaximized());
    // Two clicks but one signal: it reports maximising, not the way back.
    QCOMPARE(maximised.count(), 1);
    QCOMPARE(box.maxButton()->objectName(), QStringLiteral("narrowBtn"));

    // updateMaximize() sets the name outright instead of toggling it, so calling it again with the
    // same value changes nothing.
    box.updateMaximize(true);
    QCOMPARE(box.maxButton()->objectName(), QStringLiteral("narrowBtn"));
    box.updateMaximize(false);
    QCOMPARE(box.maxButton()->objectName(), QStringLiteral("expandBtn"));
}

void tst_TitleBar::renameRestyles()
{
    QWidget host;
    // Qt does not apply style sheet rules again by itself when an object name changes. Comparing
    // painted colours proves that the box refreshes the style; the name alone would not.
    host.setStyleSheet(QStringLiteral("#expandBtn { background: #ff0000; border: none; }"
                                      "#narrowBtn { background: #0000ff; border: none; }"));
    WindowControlBox box(&host);
    host.resize(200, 50);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(centreOf(box.maxButton()), QColor(Qt::red));
    box.updateMaximize(true);
    QCOMPARE(centreOf(box.maxButton()), QColor(Qt::blue));
    box.updateMaximize(false);
    QCOMPARE(centreOf(box.maxButton()), QColor(Qt::red));
}

void tst_TitleBar::withoutWindow()
{
    WindowControlBox box;
    QVERIFY(!box.getCtrlWnd());
    QSignalSpy minimised(&box, &WindowControlBox::mainWndMinimized);
    QSignalSpy maximised(&box, &WindowControlBox::mainWndMaximized);
    QSignalSpy closed(&box, &WindowControlBox::mainWndClose);
    box.OnMinimized();
    box.OnClose();
    box.SwitchExpandOrNarrow();
    box.onRestoreWindow();
    // Without a control window the minimise request is still announced, while closing and
    // maximising stay silent.
    QCOMPARE(minimised.count(), 1);
    QCOMPARE(maximised.count(), 0);
    QCOMPARE(closed.count(), 0);
    QCOMPARE(box.maxButton()->objectName(), QStringLiteral("narrowBtn"));
}

void tst_TitleBar::restoreWindow()
{
    QWidget window;
    window.setGeometry(50, 50, 300, 200);
    WindowControlBox box(nullptr, &window);
    QVERIFY(box.getCtrlWnd() == &window);
    // onRestoreWindow() returns to the state last given to updateMaximize(), so here it maximises
    // and after false it goes back to normal size.
    box.updateMaximize(true);
    box.onRestoreWindow();
    QVERIFY(window.isMaximized());
    box.updateMaximize(false);
    box.onRestoreWindow();
    QVERIFY(!window.isMaximized());
    // The window was not shown by the test itself, so restoring also has to make it visible.
    QVERIFY(window.isVisible());
}

void tst_TitleBar::titleBarBuild()
{
    QWidget window;
    TitleBar bar(&window, QStringLiteral("title"));
    QVERIFY(!bar.windowControlBox());
    // Before createTitleBar() there is no label or box to change. These calls must be harmless,
    // and their values are not kept: afterwards the title is "untitled" and all three buttons are
    // there.
    bar.setWinTitle(QStringLiteral("early"));
    bar.setControlFlags(WindowControlBox::CloseButton);
    bar.setIcon(QIcon());

    bar.createTitleBar(nullptr);
    WindowControlBox *box = bar.windowControlBox();
    QVERIFY(box);
    // A null argument makes the bar's parent the control window; the second bar below shows that
    // an explicit window takes precedence over the parent.
    QVERIFY(box->getCtrlWnd() == &window);
    QCOMPARE(box->getPath(), QStringLiteral("windowcontrolbox"));
    QCOMPARE(bar.titleLabel()->text(), QStringLiteral("untitled"));
    QCOMPARE(bar.titleLabel()->objectName(), QStringLiteral("titleName"));
    QCOMPARE(visibleButtons(box), QStringLiteral("minBtn expandBtn closeBtn"));

    bar.setControlFlags(WindowControlBox::CloseButton);
    QCOMPARE(visibleButtons(box), QStringLiteral("closeBtn"));
    bar.setControlFlag(WindowControlBox::MinimizeButton, true);
    QCOMPARE(visibleButtons(box), QStringLiteral("minBtn closeBtn"));

    bar.setWinTitle(QStringLiteral("提示"), Qt::AlignCenter);
    QCOMPARE(bar.titleLabel()->text(), QStringLiteral("提示"));
    QCOMPARE(bar.titleLabel()->alignment(), Qt::Alignment(Qt::AlignCenter));
    QCOMPARE(bar.layout()->contentsMargins(), QMargins(0, 0, 4, 0));

    QWidget other;
    TitleBar second(&window);
    second.createTitleBar(&other);
    QVERIFY(second.windowControlBox()->getCtrlWnd() == &other);
}

void tst_TitleBar::iconButton()
{
    TitleBar bar;
    bar.createTitleBar(nullptr);
    // isHidden() is asked because the bar itself is not on screen, where isVisible() would be
    // false in either case.
    QVERIFY(bar.iconButton()->isHidden());
    bar.setIconName(QStringLiteral("logoIcon"));
    QVERIFY(!bar.iconButton()->isHidden());
    QCOMPARE(bar.iconButton()->objectName(), QStringLiteral("logoIcon"));

    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::green);
    bar.setIcon(QIcon(pixmap));
    // A real icon replaces the named one: the name is cleared, so style rules for it no longer
    // match, and a transparent background is set directly.
    QVERIFY(bar.iconButton()->objectName().isEmpty());
    QCOMPARE(bar.iconButton()->styleSheet(), QStringLiteral("background: transparent;"));
    QVERIFY(!bar.iconButton()->icon().isNull());

    TitleBar named;
    // Unlike the title text, an icon name given before createTitleBar() is remembered and applied
    // once the button exists.
    named.setIconName(QStringLiteral("appIcon"));
    named.createTitleBar(nullptr);
    QVERIFY(!named.iconButton()->isHidden());
    QCOMPARE(named.iconButton()->objectName(), QStringLiteral("appIcon"));
}

void tst_TitleBar::titleFollowsWindow()
{
    QWidget window;
    TitleBar bar(&window);
    bar.createTitleBar(nullptr);
    // The title is not picked up until the bar is installed as an event filter on the window,
    // which the caller has to do. From then on each title change reaches the label.
    window.setWindowTitle(QStringLiteral("before"));
    QCOMPARE(bar.titleLabel()->text(), QStringLiteral("untitled"));
    window.installEventFilter(&bar);
    window.setWindowTitle(QStringLiteral("行情"));
    QCOMPARE(bar.titleLabel()->text(), QStringLiteral("行情"));
}

QTEST_MAIN(tst_TitleBar)
#include "tst_titlebar.moc"
