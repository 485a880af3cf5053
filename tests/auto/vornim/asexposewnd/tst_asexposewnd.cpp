// The adviser's diagnosis request lists: numbering, scrolling, the title row's
// painting, the buttons per list kind, the heading highlight and the reply
// editor's hint.

#include "zgwnd/asbuttomframe.h"
#include "zgwnd/asexposewnd.h"
#include "zgwnd/asitemwnd.h"
#include "zgwnd/aspubutton.h"
#include "zgwnd/astipdlg.h"
#include "zgwnd/astopframe.h"
#include "zgwnd/itemeditwnd.h"

#include "modalhelpers.h"

#include <QDateTime>
#include <QInputMethodEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

namespace {

constexpr uint kTime = 1765000000; // a fixed instant; shown in the pinned zone

AssertStkData request(const QString &text, qint64 msgId, bool expanded = false)
{
    AssertStkData data;
    data.text = text;
    data.time = kTime;
    data.pending = 1;
    data.expanded = expanded;
    data.msgId = msgId;
    return data;
}

// The message ids count up from firstId, so three titles starting at 1 get the ids 1, 2 and 3.
// Tests use these ids to remove or look up an item.
QList<AssertStkData> requests(const QStringList &titles, qint64 firstId)
{
    QList<AssertStkData> list;
    for (const QString &title : titles)
        list.append(request(title, firstId++));
    return list;
}

// Joins each title with the number stored in its item, for example "A1". The number is read from
// the item and not counted here, so gaps and repeats stay visible.
QStringList shown(const ASExposeWnd &list)
{
    QStringList rows;
    for (const ASItemWnd *item : list.items())
        rows.append(QStringLiteral("%1%2").arg(item->topFrame()->title()).arg(item->index()));
    return rows;
}

} // namespace

class TstASExposeWnd : public QObject
{
    Q_OBJECT

private slots:
    void numbering_data();
    void numbering();
    void removalRenumbersNothing();
    void scrollEndSignalsMaximum();
    void longTitleEndsBeforeTimeBox();
    void buttonsPerListKind_data();
    void buttonsPerListKind();
    void headingHighlightFollowsLastPress();
    void answeredItemLeavesList();
    void customerReachesEveryItem();
    void editorHintOnlyWhileEmpty();
    void tipDialog_data();
    void tipDialog();
};

void TstASExposeWnd::numbering_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<bool>("front");
    QTest::addColumn<QStringList>("expected");

    // The added group keeps its own order in front. Prepending its entries one at a time would
    // give C, B, A. The older X and Y move from 1 and 2 to 4 and 5.
    QTest::newRow("front keeps order and renumbers")
        << QStringList{"X", "Y"} << QStringList{"A", "B", "C"} << true
        << QStringList{"A1", "B2", "C3", "X4", "Y5"};
    QTest::newRow("back continues the numbers")
        << QStringList{"X", "Y"} << QStringList{"A", "B"} << false << QStringList{"X1", "Y2", "A3", "B4"};
    QTest::newRow("front into an empty list") << QStringList{} << QStringList{"A", "B"} << true
                                              << QStringList{"A1", "B2"};
}

void TstASExposeWnd::numbering()
{
    QFETCH(QStringList, existing);
    QFETCH(QStringList, added);
    QFETCH(bool, front);
    QFETCH(QStringList, expected);

    ASExposeWnd list(1);
    QCOMPARE(list.objectName(), QStringLiteral("ASExposeWnd"));
    // The existing entries are always appended, with ids from 100. The second batch starts at 200
    // so that the ids cannot clash.
    list.addItems(requests(existing, 100), false);
    list.addItems(requests(added, 200), front);
    QCOMPARE(shown(list), expected);

    // The screen shows the same order.
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Starts below zero so that a first item at y = 0 passes.
    int lastY = -1;
    for (const ASItemWnd *item : list.items()) {
        QVERIFY(item->y() > lastY);
        lastY = item->y();
    }
}

void TstASExposeWnd::removalRenumbersNothing()
{
    ASExposeWnd list(1);
    list.addItems(requests({"X", "Y", "Z"}, 1), false);
    // QPointer becomes null when the widget is destroyed, so the test can watch the deletion
    // without holding a dangling pointer.
    QPointer<ASItemWnd> removed = list.items().at(1);
    // The argument is the message id, not the position. Id 2 belongs to Y, and a second removal of
    // the same id reports false.
    QVERIFY(list.removeItem(2));
    QVERIFY(!list.hasItem(2));
    QVERIFY(!list.removeItem(2));
    QCOMPARE(shown(list), (QStringList{"X1", "Z3"}));
    list.addItem(request("A", 9), false);
    // The new number is the remaining count plus one, 2 + 1 = 3, so it repeats the number Z
    // already carries. Numbers are therefore not unique after a removal; the message id is what
    // identifies an item.
    QCOMPARE(shown(list), (QStringList{"X1", "Z3", "A3"}));
    QTRY_VERIFY_WITH_TIMEOUT(removed.isNull(), 60000); // deleted by the event loop
}

void TstASExposeWnd::scrollEndSignalsMaximum()
{
    ASExposeWnd list(0);
    list.addItems(requests(QVector<QString>(20, QStringLiteral("T")).toList(), 1), false);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QScrollBar *bar = list.scrollArea()->verticalScrollBar();
    // The scroll range exists only once the layout has run. With a maximum of 0 the steps below
    // would move nothing.
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, 60000);
    QSignalSpy atEnd(&list, &ASExposeWnd::signalScrollMaximumValueTrigger);
    bar->setValue(bar->maximum() / 2);
    QCOMPARE(atEnd.count(), 0);
    bar->setValue(bar->maximum());
    // Moving away first is needed, since setting a scroll bar to the value it already has emits
    // nothing. Half way gives no signal and each arrival at the end gives one, so two in all.
    bar->setValue(0);
    bar->setValue(bar->maximum());
    QCOMPARE(atEnd.count(), 2);
    QCOMPARE(atEnd.at(1).at(0).toInt(), bar->maximum());
}

void TstASExposeWnd::longTitleEndsBeforeTimeBox()
{
    ASTopFrame top(1);
    top.resize(503, 53);
    // Two hundred wide letters cannot fit in 503 pixels, so the title has to be cut short.
    top.setData(QString(200, QChar('W')), kTime);
    QCOMPARE(top.timeText(), QDateTime::fromSecsSinceEpoch(kTime).toString("yyyy/MM/dd hh:mm"));
    top.button()->hide(); // its caption would count as dark pixels
    // The image columns are compared with widget coordinates, which match at a device pixel ratio
    // of 1.
    const QImage image = top.grab().toImage();
    const int w = QFontMetrics(top.paintFont()).horizontalAdvance(top.timeText());
    // The left edge of the time box: the widget's width less the width of the time text and of the
    // box. No title pixel may lie at or beyond it.
    const int a = top.width() - w - ASTopFrame::kTimeBoxWidth;
    QVERIFY(a > 0);
    int titlePixels = 0;
    int timePixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(image.pixel(x, y));
            // Dark pixels count as title and the exact grey 0xB2 inside the box as time. Other
            // shades, such as smoothed glyph edges, are ignored.
            if (grey < 0x60) {
                QVERIFY2(x < a, qPrintable(QStringLiteral("title pixel at %1, box starts at %2").arg(x).arg(a)));
                ++titlePixels;
            } else if (grey == 0xB2 && x >= a && x < a + ASTopFrame::kTimeBoxWidth) {
                ++timePixels;
            }
        }
    }
    // Both counts must be positive, otherwise a blank image would pass.
    QVERIFY(titlePixels > 0);
    QVERIFY(timePixels > 0);
}

void TstASExposeWnd::buttonsPerListKind_data()
{
    QTest::addColumn<int>("listType");
    QTest::addColumn<QString>("headingButton");
    QTest::addColumn<QStringList>("bottomButtons");
    QTest::addColumn<QString>("hideButton");

    QTest::newRow("pending") << 1 << "回复" << QStringList{"取消", "发送"} << "ASCancleBtn";
    QTest::newRow("answered") << 0 << "查看" << QStringList{"收起"} << "ASCloseBtn";
}

void TstASExposeWnd::buttonsPerListKind()
{
    QFETCH(int, listType);
    QFETCH(QString, headingButton);
    QFETCH(QStringList, bottomButtons);
    QFETCH(QString, hideButton);

    ASItemWnd item(1, listType, request("T", 5));
    item.show();
    QVERIFY(QTest::qWaitForWindowExposed(&item));
    QCOMPARE(item.topFrame()->button()->text(), headingButton);
    QCOMPARE(item.topFrame()->button()->objectName(), QStringLiteral("ASReplyOrFindBtn"));
    QCOMPARE(item.topFrame()->button()->width(), 75);
    QList<QPushButton *> buttons = item.bottomFrame()->findChildren<QPushButton *>();
    // findChildren does not return the buttons by position, so they are sorted by x to compare the
    // captions from left to right.
    std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
    QStringList captions;
    for (QPushButton *button : buttons) {
        captions.append(button->text());
        QCOMPARE(button->size(), QSize(57, 30));
    }
    QCOMPARE(captions, bottomButtons);
    QVERIFY(!item.bottomFrame()->timeShown());
    QCOMPARE(item.editor()->height(), ASItemWnd::kEditorHeight);

    // The body starts hidden, the heading button opens it, and the kind's own cancel or close
    // button hides it again.
    QVERIFY(!item.body()->isVisible());
    item.topFrame()->button()->click();
    QVERIFY(item.body()->isVisible());
    item.bottomFrame()->findChild<QPushButton *>(hideButton)->click();
    QVERIFY(!item.body()->isVisible());

    // An item whose data is already marked expanded must open without a click.
    ASItemWnd open(1, listType, request("T", 6, true));
    open.show();
    QVERIFY(QTest::qWaitForWindowExposed(&open));
    QVERIFY(open.body()->isVisible());
}

void TstASExposeWnd::headingHighlightFollowsLastPress()
{
    ASExposeWnd list(1);
    list.addItems(requests({"A", "B", "C"}, 1), false);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    ASTopFrame *first = list.items().at(0)->topFrame();
    ASTopFrame *second = list.items().at(1)->topFrame();
    QSignalSpy firstChanged(first, &ASTopFrame::signalTopClick);
    QTest::mousePress(first, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QVERIFY(first->isTopClick());
    QVERIFY(first->property("topClick").toBool());
    QTest::mousePress(second, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QVERIFY(!first->isTopClick());
    QVERIFY(second->isTopClick());
    QVERIFY(!list.items().at(2)->topFrame()->isTopClick());
    // The first heading signals twice: when its own press turns the highlight on, and when the
    // press on the second turns it off.
    QCOMPARE(firstChanged.count(), 2);
}

void TstASExposeWnd::answeredItemLeavesList()
{
    ASExposeWnd list(1);
    list.addItems(requests({"A", "B"}, 40), false);
    QSignalSpy answered(&list, &ASExposeWnd::signalMsgAleadyZG);
    QPointer<ASItemWnd> item = list.items().at(0);
    // The item's signal is emitted directly, in place of sending a reply. The list must pass the
    // id on and then drop the item.
    emit item->signalMsgAleadyZG(40);
    QCOMPARE(answered.count(), 1);
    QCOMPARE(answered.at(0).at(0).toLongLong(), qint64(40));
    QVERIFY(!list.hasItem(40));
    QCOMPARE(shown(list), QStringList{"B2"});
    // The item is the sender of the signal being handled, so its deletion is left to the event
    // loop.
    QTRY_VERIFY_WITH_TIMEOUT(item.isNull(), 60000);
}

void TstASExposeWnd::customerReachesEveryItem()
{
    ASExposeWnd list(1);
    list.addItems(requests({"A", "B"}, 1), false);
    list.setCurrentUser(77);
    // This item is added after the customer was set, so the loop covers both existing and later
    // items.
    list.addItem(request("C", 3), true);
    for (const ASItemWnd *item : list.items())
        QCOMPARE(item->customer(), quint64(77));
    QPointer<ASItemWnd> kept = list.items().at(0);
    list.clearItems();
    QVERIFY(list.items().isEmpty());
    // Unlike removeItem, clearItems has destroyed the widgets by the time it returns, so nothing
    // is waited for here.
    QVERIFY(kept.isNull());
}

void TstASExposeWnd::editorHintOnlyWhileEmpty()
{
    ItemEditWnd editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const QString hint = QStringLiteral("请输入诊股内容（支持文字编辑和拖动或粘贴图片）");
    QCOMPARE(editor.placeholderText(), hint);

    // A composing input method hides the hint before any text exists.
    QInputMethodEvent composing(QStringLiteral("zhen"), {});
    QCoreApplication::sendEvent(&editor, &composing);
    QVERIFY(editor.placeholderText().isEmpty());

    QTest::keyClicks(&editor, "ab");
    // Shift adds no text, but it is a key press after typing and must not bring the hint back.
    QTest::keyClick(&editor, Qt::Key_Shift);
    QVERIFY(editor.placeholderText().isEmpty());
    // The event is sent by hand, so the test does not depend on where the mouse pointer is.
    QEvent leaveEditor(QEvent::Leave);
    QCoreApplication::sendEvent(&editor, &leaveEditor);
    QVERIFY(editor.placeholderText().isEmpty());
    editor.clear();
    QCoreApplication::sendEvent(&editor, &leaveEditor);
    QCOMPARE(editor.placeholderText(), hint);

    // Leaving the item re-checks as well: the item filters for its editor.
    ASItemWnd item(1, 1, request("T", 1, true));
    QCOMPARE(item.editor()->placeholderText(), hint);
    item.editor()->setPlainText("x");
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&item, &leave);
    QVERIFY(item.editor()->placeholderText().isEmpty());
}

void TstASExposeWnd::tipDialog_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    // The results are those of QDialog: 1 for accepted and 0 for rejected.
    QTest::newRow("确定") << "ASTipEnsureBtn" << 1;
    QTest::newRow("取消") << "ASTipCancleBtn" << 0;
}

void TstASExposeWnd::tipDialog()
{
    QFETCH(QString, button);
    QFETCH(int, result);
    ASTipDlg dialog(QStringLiteral("<b>确定发送?</b>"));
    QCOMPARE(dialog.size(), QSize(330, 180));
    // This has to be arranged before exec, which blocks until the dialog closes. If the button is
    // not found, the dialog is closed so that the test cannot hang.
    auto answered = ModalHelpers::answerNextModal([button](QWidget *w) {
        if (auto *b = w->findChild<QPushButton *>(button))
            b->click();
        else
            w->close();
    });
    QCOMPARE(dialog.exec(), result);
    QVERIFY(*answered);
}

QTEST_MAIN(TstASExposeWnd)
#include "tst_asexposewnd.moc"
