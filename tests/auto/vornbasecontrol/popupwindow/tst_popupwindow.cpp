/*
 * Checks frameless windows, dialogs and popups by their border pixels, title buttons, layout
 * geometry and the settings that reach their FramelessHelper. Input is made by hand:
 * sendActivate() passes a filled NativeWindowMessage to nativeEvent(), and dragBy() sends mouse
 * events. Much depends on the order around createWg(), which builds the title bar, body and helper
 * of a popup from the values set before it. Title flags still take effect afterwards, while window
 * flags no longer reach the helper.
 */
#include "framelessdialog.h"
#include "framelesshelper.h"
#include "framelesswidget.h"
#include "framelesswidgetdata.h"
#include "framewidget.h"
#include "nativewindowmessage.h"
#include "popupdialog.h"
#include "popuptwinkleframedialog.h"
#include "popupwindow.h"
#include "titlebar.h"
#include "vorntwinklebasedialog.h"
#include "vorntwinkleframedialog.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QtTest>

namespace {

// Brings nativeEvent() into the public part, so that sendActivate() can call it without a real
// system message.
class TwinkleProbe : public VornTwinkleBaseDialog
{
public:
    using VornTwinkleBaseDialog::nativeEvent;
    using VornTwinkleBaseDialog::VornTwinkleBaseDialog;
};

// Sends one activation message, with wParam 1 for gaining and 0 for losing activation. Window
// handle and event type can be varied to send messages the dialog must ignore. The message lives
// on the stack and is valid just during the call.
bool sendActivate(TwinkleProbe *dialog, quintptr hwnd, quintptr wParam,
                  const QByteArray &type = QByteArrayLiteral("windows_generic_MSG"))
{
    NativeWindowMessage msg;
    msg.hwnd = hwnd;
    msg.message = NativeWindowMessage::kNcActivate;
    msg.wParam = wParam;
    long result = 0;
    return dialog->nativeEvent(type, &msg, &result);
}

QColor pixel(QWidget *w, int x, int y)
{
    // grab() draws the widget into a picture even when it is not shown, so x and y count from the
    // widget's own corner.
    return w->grab().toImage().pixelColor(x, y);
}

QString visibleButtons(TitleBar *bar)
{
    QStringList names;
    WindowControlBox *box = bar->windowControlBox();
    for (QPushButton *b : {box->minButton(), box->maxButton(), box->closeButton()}) {
        // isVisibleTo() tells whether the button would show if the box did. isVisible() would be
        // false for each button of a window not yet shown.
        if (b->isVisibleTo(box))
            names << b->objectName();
    }
    return names.join(' ');
}

// Plays a left-button drag. sendEvent() delivers each event before it returns, so the caller can
// check position and size right away.
void dragBy(QWidget *w, const QPoint &local, const QPoint &delta)
{
    // Taken before the press, because the window may move during the drag and a later mapping
    // would give another point.
    const QPoint from = w->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // A move has no causing button, but the left one must be in the set of held buttons for it to
    // count as a drag.
    QMouseEvent move(QEvent::MouseMove, local + delta, from + delta, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local + delta, from + delta, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

} // namespace

class tst_PopupWindow : public QObject
{
    Q_OBJECT

private slots:
    void twinkleBorder();
    void popupWindowDefaults();
    void popupDialogFlags_data();
    void popupDialogFlags();
    void titleFlagsBeforeAndAfter();
    void titleBodyInterval();
    void givenTitleAndBody();
    void borderColour();
    void twinkleFramePopup();
    void twinkleFrameDialog();
    void framelessPlain();
    void frameWidget();
};

void tst_PopupWindow::twinkleBorder()
{
    TwinkleProbe dialog;
    dialog.resize(60, 40);
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(dialog.hasMouseTracking());
    QVERIFY(!dialog.isActived());
    // The ring is one pixel wide by default: in a dialog of 60 by 40, x = 59 is the right-hand
    // column and (1, 1) already lies inside.
    QCOMPARE(pixel(&dialog, 0, 0), QColor(QStringLiteral("#ffd74e")));
    QCOMPARE(pixel(&dialog, 59, 20), QColor(QStringLiteral("#ffd74e")));
    QVERIFY(pixel(&dialog, 1, 1) != QColor(QStringLiteral("#ffd74e")));

    const quintptr own = static_cast<quintptr>(dialog.winId());
    // Another window's handle, and then the right handle under another event type, must both leave
    // the state alone.
    sendActivate(&dialog, own + 1, 1);
    QVERIFY(!dialog.isActived());
    sendActivate(&dialog, own, 1, QByteArrayLiteral("xcb_generic_event_t"));
    QVERIFY(!dialog.isActived());

    sendActivate(&dialog, own, 1);
    QVERIFY(dialog.isActived());
    QCOMPARE(pixel(&dialog, 0, 0), QColor(QStringLiteral("#2f2f2f")));
    sendActivate(&dialog, own, 0);
    QVERIFY(!dialog.isActived());
    QCOMPARE(pixel(&dialog, 30, 39), QColor(QStringLiteral("#ffd74e")));

    dialog.setBorderWidth(3);
    dialog.setDeActiveColor(Qt::green);
    QCOMPARE(dialog.getBorderWidth(), 3);
    // With a width of 3 the ring covers 0 to 2, so (2, 2) is its last pixel and (3, 3) the first
    // one inside.
    QCOMPARE(pixel(&dialog, 2, 2), QColor(Qt::green));
    QVERIFY(pixel(&dialog, 3, 3) != QColor(Qt::green));
}

void tst_PopupWindow::popupWindowDefaults()
{
    PopupWindow popup(nullptr, QStringLiteral("pop"));
    // Title bar and helper do not exist until createWg() has run.
    QVERIFY(!popup.getTilte());
    QVERIFY(!popup.framelessHelper());
    popup.createWg();
    QCOMPARE(popup.getPath(), QStringLiteral("pop"));
    QVERIFY(popup.windowFlags() & Qt::FramelessWindowHint);
    FramelessHelper *helper = popup.framelessHelper();
    QVERIFY(helper);
    QVERIFY(helper->widgetMovable());
    QVERIFY(!helper->widgetResizable());
    QVERIFY(!helper->rubberBandOnMove());
    QVERIFY(!helper->rubberBandOnResisze());
    QCOMPARE(visibleButtons(popup.getTilte()), QStringLiteral("minBtn expandBtn closeBtn"));
    QVERIFY(popup.getTilte()->windowControlBox()->getCtrlWnd() == &popup);
    QVERIFY(popup.getCentralWidget()->parentWidget() == &popup);

    popup.setGeometry(100, 100, 300, 200);
    popup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    // A drag near the top edge moves the window from (100, 100) by (20, 30) to (120, 130).
    dragBy(&popup, QPoint(150, 10), QPoint(20, 30));
    QCOMPARE(popup.pos(), QPoint(120, 130));
    // x = 299 is the right edge of a window 300 wide. As resizing is off by default, pulling there
    // must not change the size.
    dragBy(&popup, QPoint(299, 100), QPoint(40, 0));
    QCOMPARE(popup.size(), QSize(300, 200));
}

void tst_PopupWindow::popupDialogFlags_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("movable");
    QTest::addColumn<bool>("resizable");
    QTest::addColumn<bool>("bandOnMove");
    QTest::addColumn<bool>("bandOnResize");
    // The flags are bits: 1 for movable and 2 for resizable, so 3 sets both, and 15 adds the two
    // rubber bands.
    QTest::newRow("3") << 3 << true << true << false << false;
    QTest::newRow("2") << 2 << false << true << false << false;
    QTest::newRow("15") << 15 << true << true << true << true;
}

void tst_PopupWindow::popupDialogFlags()
{
    QFETCH(int, flags);
    QFETCH(bool, movable);
    QFETCH(bool, resizable);
    QFETCH(bool, bandOnMove);
    QFETCH(bool, bandOnResize);
    PopupDialog dialog;
    // Set before createWg(), which hands the flags to the helper.
    dialog.setWindowsFlags(PopupWndWithTitleStyle::WindowPopFlag(flags));
    dialog.createWg();
    FramelessHelper *helper = dialog.framelessHelper();
    QCOMPARE(helper->widgetMovable(), movable);
    QCOMPARE(helper->widgetResizable(), resizable);
    QCOMPARE(helper->rubberBandOnMove(), bandOnMove);
    QCOMPARE(helper->rubberBandOnResisze(), bandOnResize);

    // After createWg() the flag changes in the dialog's own value, while the helper keeps what it
    // was given.
    dialog.setWindowsFlag(PopupWndWithTitleStyle::WindowMovable, !movable);
    QCOMPARE(helper->widgetMovable(), movable);
    QCOMPARE(bool(dialog.windowsFlags() & PopupWndWithTitleStyle::WindowMovable), !movable);
}

void tst_PopupWindow::titleFlagsBeforeAndAfter()
{
    PopupWindow after;
    after.createWg();
    after.setTitleFlag(WindowControlBox::CloseButton, false);
    QCOMPARE(visibleButtons(after.getTilte()), QStringLiteral("minBtn expandBtn"));
    // setTitleFlags() replaces the whole set, so the two buttons left by the call before disappear
    // and the close button returns.
    after.setTitleFlags(WindowControlBox::CloseButton);
    QCOMPARE(visibleButtons(after.getTilte()), QStringLiteral("closeBtn"));

    PopupWindow before;
    // No title bar exists yet, so the flag is stored and applied by createWg(). The value 3 is
    // what remains without the close button.
    before.setTitleFlag(WindowControlBox::CloseButton, false);
    QCOMPARE(int(before.titleFlags()), 3);
    before.createWg();
    QCOMPARE(visibleButtons(before.getTilte()), QStringLiteral("minBtn expandBtn"));
}

void tst_PopupWindow::titleBodyInterval()
{
    PopupWindow popup;
    popup.setTitleAndBodyInterval(10);
    popup.createWg();
    popup.resize(300, 200);
    // Makes the layout set its geometry now, without showing the window.
    popup.layout()->activate();
    const QRect title = popup.getTilte()->geometry();
    const QRect body = popup.getCentralWidget()->geometry();
    // QRect::bottom() is the last row inside, so one is added to get the first row below the
    // title. The 1-pixel border puts the title at (1, 1) and ends the body at row 198 of 0 to 199.
    QCOMPARE(body.top() - (title.bottom() + 1), 10);
    QCOMPARE(title.topLeft(), QPoint(1, 1));
    QCOMPARE(body.bottom(), 198);
}

// A title bar and body given beforehand must be kept by createWg(). The single direct TitleBar
// child shows that no second one was made, and the title flags reach the given bar even before
// that call.
void tst_PopupWindow::givenTitleAndBody()
{
    PopupWindow popup;
    auto *title = new TitleBar(&popup);
    title->createTitleBar(&popup);
    auto *body = new BaseWidget(&popup);
    popup.setTitle(title);
    popup.setCentralWidget(body);
    popup.setTitleFlags(WindowControlBox::CloseButton);
    QCOMPARE(visibleButtons(title), QStringLiteral("closeBtn"));
    popup.createWg();
    QVERIFY(popup.getTilte() == title);
    QVERIFY(popup.getCentralWidget() == body);
    QCOMPARE(popup.findChildren<TitleBar *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

void tst_PopupWindow::borderColour()
{
    PopupWindow popup;
    popup.createWg();
    popup.resize(100, 80);
    QCOMPARE(popup.getBkClr(), QColor(QStringLiteral("#0c1215")));
    QCOMPARE(pixel(&popup, 0, 0), QColor(QStringLiteral("#0c1215")));
    QCOMPARE(pixel(&popup, 99, 79), QColor(QStringLiteral("#0c1215")));
    // The border must follow a new colour at the next drawing, also after createWg().
    popup.setBkClr(Qt::red);
    QCOMPARE(pixel(&popup, 50, 79), QColor(Qt::red));

    PopupDialog dialog;
    dialog.createWg();
    dialog.resize(100, 80);
    QCOMPARE(pixel(&dialog, 0, 40), QColor(QStringLiteral("#0c1215")));
}

void tst_PopupWindow::twinkleFramePopup()
{
    PopupTwinkleFrameDialog dialog;
    dialog.createWg();
    QCOMPARE(dialog.getTilte()->height(), 30);
    // Equal minimum and maximum pin the title bar to 30 pixels, so a layout cannot stretch it.
    QCOMPARE(dialog.getTilte()->minimumHeight(), 30);
    QCOMPARE(dialog.getTilte()->maximumHeight(), 30);
    dialog.resize(120, 90);
    // The twinkle ring lies over the popup border.
    QCOMPARE(pixel(&dialog, 0, 0), QColor(QStringLiteral("#ffd74e")));
}

void tst_PopupWindow::twinkleFrameDialog()
{
    // Needs no createWg(): helper, layout and central widget are there after construction. A
    // result from widgetData() means the window is registered with the helper.
    VornTwinkleFrameDialog dialog;
    QCOMPARE(dialog.getPath(), QStringLiteral("VornTwinkleFrameDialog"));
    QVERIFY(dialog.framelessHelper()->widgetData(&dialog));
    QVERIFY(dialog.framelessHelper()->widgetResizable());
    dialog.resize(100, 80);
    dialog.layout()->activate();
    // The central widget leaves one pixel free on each side: 100 - 2 = 98 and 80 - 2 = 78.
    QCOMPARE(dialog.centralWidget()->geometry(), QRect(1, 1, 98, 78));
}

void tst_PopupWindow::framelessPlain()
{
    FrameLessDialog dialog(nullptr, QStringLiteral("fd"));
    FrameLessWidget widget(nullptr, QStringLiteral("fw"));
    // Called just for the widget; the dialog has its helper straight from its constructor.
    widget.createWg();
    for (QWidget *w : {static_cast<QWidget *>(&dialog), static_cast<QWidget *>(&widget)}) {
        QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(w->hasMouseTracking());
    }
    for (FramelessHelper *helper : {dialog.framelessHelper(), widget.framelessHelper()}) {
        QVERIFY(helper->widgetMovable());
        QVERIFY(helper->widgetResizable());
    }
    QCOMPARE(dialog.framelessHelper()->widgetData(&dialog)->titleHeight(), 30);
    QCOMPARE(widget.framelessHelper()->widgetData(&widget)->borderWidth(), 5);
    QCOMPARE(dialog.getPath(), QStringLiteral("fd"));
}

void tst_PopupWindow::frameWidget()
{
    FrameWidget frame(nullptr, QStringLiteral("frame"));
    // The helper exists from the start, but the frame is registered with it in create(), which
    // also sets the size of 800 by 600.
    QVERIFY(!frame.framelessHelper()->widgetData(&frame));
    frame.create();
    QCOMPARE(frame.size(), QSize(800, 600));
    QVERIFY(frame.framelessHelper()->widgetData(&frame));
    QVERIFY(frame.titleBar()->windowControlBox()->getCtrlWnd() == &frame);
    frame.setWindowTitle(QStringLiteral("主窗口"));
    // The window title must be passed on to the label, since a frameless window has no system
    // title bar to show it.
    QCOMPARE(frame.titleBar()->titleLabel()->text(), QStringLiteral("主窗口"));
    frame.layout()->activate();
    QCOMPARE(frame.titleBar()->geometry().topLeft(), QPoint(0, 0));
    QCOMPARE(frame.titleBar()->width(), 800);
}

QTEST_MAIN(tst_PopupWindow)
#include "tst_popupwindow.moc"
