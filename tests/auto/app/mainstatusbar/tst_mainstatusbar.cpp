// The status bar without a server: the ticker's text and colour, the motion
// line, clicks and their bus messages.
#include "mainstatusbar.h"

#include "localtimewidget.h"
#include "markettime.h"
#include "statusbarindexmgr.h"

#include "basewidget.h"
#include "modalhelpers.h"
#include "datacontroller/monitorrecords.h"
#include "datacontroller/recordsentinels.h"
#include "datacontroller/snapshotrecords.h"
#include "internalmsgobj.h"
#include "smallcontrols.h"
#include "stockquotelistparam.h"
#include "vornline.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

using VornData::kUnsetDouble;

namespace {

// Stands in for the main window on the bus and records what reaches it.
class RootFrameSpy : public BaseWidget
{
public:
    RootFrameSpy()
        : BaseWidget(nullptr, QStringLiteral("root_frame"))
    {
        // The name given to BaseWidget is the address: a message sent to root_frame lands in
        // onMessage(), and root_frame is also the first half of the path
        // root_frame//mainstatusbar.
        attachMessageBus(true);
    }
    // Keeps just the parameters, in order of arrival; the first argument is dropped, so tests
    // compare the whole map and not the address.
    void onMessage(const QString &, const std::map<QString, QString> &params) override { messages.append(params); }
    QList<std::map<QString, QString>> messages;
};

// The bus keeps the newest recorded switch as its current message.
bool recorded()
{
    return !VornObject::m_sMsgBus->currentMsg().isEmpty();
}

// Empties both the current message and the history, so recorded() answers false until a later
// switch is recorded. A test that checks recorded() twice has to call this in between.
void forgetRecorded()
{
    VornObject::m_sMsgBus->setCurrent(QString(), QString());
    VornObject::clearHistoryMsgList();
}

// Sets the four fields the ticker tests need and leaves the rest of the record at its defaults.
// Any of the three numbers may be kUnsetDouble to stand for a missing value.
VornData::SLStock stock(const char *code, double price, double change, double percent)
{
    VornData::SLStock s;
    s.code = code;
    s.lastPrice = price;
    s.riseFall = change;
    s.riseFallRate = percent;
    return s;
}

// Wide values of each index's range, falling (the minus signs widen them).
void pushWideFallingIndexes(MainStatusBar &bar)
{
    VornData::SLStock records[] = {stock("sh000001", 3245.67, -45.17, -1.37), stock("sz399001", 10523.45, -123.45, -1.16),
                                   stock("sz399005", 6351.02, -78.90, -1.23), stock("sz399006", 1918.33, -23.47, -1.21),
                                   stock("sh000016", 2466.02, -33.21, -1.33), stock("sh000300", 3575.12, -45.67, -1.26)};
    // The slot takes raw memory and a count of records, not of bytes, so the 6 must match the
    // array's length. The array lives only for the duration of this call.
    bar.slotSubIndexArrived(reinterpret_cast<char *>(records), 6);
}

} // namespace

// Each test gets its own spy and bar from init(). Replies are fed straight into the bar's slots,
// and the results are read back from its labels, from the spy's messages and from the state of the
// bus.
class tst_MainStatusBar : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: initTestCase() runs once, init() and cleanup() run around
    // every test function and again for every data row, and a slot ending in _data fills the rows
    // of the test it is named after.
    void initTestCase();
    void init();
    void cleanup();
    void tickerCellsAndStart();
    void indexText_data();
    void indexText();
    void pushUpdatesLabelsAndIgnoresUnknownCodes();
    void failedPushChangesNothing();
    void indexClick_data();
    void indexClick();
    void motionReply_data();
    void motionReply();
    void emptyMotionThenClickSendsNothing();
    void failedMotionReplyKeepsTheLine();
    void motionClickRecordsAwayFromDetailPage();
    void clockWithoutServerTime();
    void clockFollowsTheServerNotALocalJump_data();
    void clockFollowsTheServerNotALocalJump();
    void motionListOpensCentredOnItsWindow_data();
    void motionListOpensCentredOnItsWindow();
    void feedbackOpensItsDialog();
    void onlineButtonFollowsTheLink();
    void linkDownShowsNoLiveFigures();
    void twoRowsAndWholeIndexLinesAt1360_data();
    void twoRowsAndWholeIndexLinesAt1360();
    void narrowBarShowsWholePartsOnly_data();
    void narrowBarShowsWholePartsOnly();

private:
    // Declared before the bar so that it is destroyed after it: members go in reverse order, and
    // the bar holds the spy as its owner.
    std::unique_ptr<RootFrameSpy> m_root;
    std::unique_ptr<MainStatusBar> m_bar;
};

void tst_MainStatusBar::initTestCase()
{
    // Has to come before the first init(), which already builds bus objects and uses m_sMsgBus.
    VornObject::init();
}

void tst_MainStatusBar::init()
{
    m_root = std::make_unique<RootFrameSpy>();
    m_bar = std::make_unique<MainStatusBar>(nullptr, QStringLiteral("mainstatusbar"));
    // The bar has no parent widget, so the owner is its only tie to root_frame. Without it the bar
    // would have no place under root_frame//mainstatusbar.
    m_bar->setOwner(m_root.get());
    m_bar->createWg();
    // Called after the bar is built, so that nothing recorded during its creation can be taken for
    // the result of a click.
    forgetRecorded();
    // Page 0 is home. The page id belongs to the shared bus and outlives the bar, so a test that
    // sets it to 3 would otherwise change what the next one records.
    VornObject::m_sMsgBus->setGlobalPageId(0);
}

void tst_MainStatusBar::cleanup()
{
    // The bar goes first, while its owner still exists.
    m_bar.reset();
    m_root.reset();
}

void tst_MainStatusBar::tickerCellsAndStart()
{
    // One list serves two checks: the order of the cells in the bar and the order of the codes the
    // manager asks the server for. Both have to stay the same.
    const QStringList codes{"sh000001", "sz399001", "sz399005", "sz399006", "sh000016", "sh000300"};
    QCOMPARE(m_bar->indexCodes(), codes);
    QStringList requested;
    for (const std::string &c : m_bar->indexMgr()->request().codes)
        requested << QString::fromStdString(c);
    QCOMPARE(requested, codes);
    for (const QString &code : codes) {
        QLabel *label = m_bar->indexLabel(code);
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("-- -- --"));
        QCOMPARE(label->objectName(), QStringLiteral("centertoplbl"));
        QCOMPARE(label->property("updown").toInt(), 0);
    }
    // findChild() looks the button up by object name, so renaming it in the bar makes this lookup
    // return null.
    QVERIFY(m_bar->findChild<QPushButton *>(QStringLiteral("opinion")));
    QCOMPARE(m_bar->motionLabel()->objectName(), QStringLiteral("secondCol"));
    QCOMPARE(m_bar->moreButton()->objectName(), QStringLiteral("more"));
    QCOMPARE(m_bar->clock()->timeText(), QStringLiteral("--:--:--"));
    QVERIFY(m_bar->isAncestorOf(m_bar->clock()));
    // A separator between neighbours, none after the last.
    QCOMPARE(m_bar->findChildren<VornLine *>().size(), 5);
}

void tst_MainStatusBar::indexText_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("change");
    QTest::addColumn<double>("percent");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("updown");

    // The columns are the input figures, the expected line and the expected updown value: 0 is
    // flat, 1 a rise and 2 a fall. Here a percent of 0.38 gives the up arrow and a change of 12.34
    // gives 1.
    QTest::newRow("rise") << 3245.67 << 12.34 << 0.38 << QStringLiteral("3245.67↑ 12.34 0.38%") << 1;
    // Prices are padded to two decimals, so 3200.5 becomes 3200.50. The minus signs stay in the
    // text beside the down arrow.
    QTest::newRow("fall") << 3200.5 << -45.17 << -1.39 << QStringLiteral("3200.50↓ -45.17 -1.39%") << 2;
    // A percent of exactly zero draws no arrow at all, and the price is followed directly by the
    // space.
    QTest::newRow("flat percent") << 3245.67 << 0.0 << 0.0 << QStringLiteral("3245.67 0.00 0.00%") << 0;
    // The arrow follows the percent, the colour the change as shown.
    QTest::newRow("change rounds to zero") << 3245.67 << -0.004 << -0.0001
                                           << QStringLiteral("3245.67↓ -0.00 -0.00%") << 0;
    // A missing price turns into -- on its own. The arrow still follows the percent and the colour
    // the change, so the line reads as a rise.
    QTest::newRow("no price") << kUnsetDouble << 12.34 << 0.38 << QStringLiteral("--↑ 12.34 0.38%") << 1;
    // Without a percent there is no arrow, and updown is 0 even though the change is 12.34: the
    // colour needs the percent to be present too.
    QTest::newRow("no percent") << 3245.67 << 12.34 << kUnsetDouble << QStringLiteral("3245.67 12.34 --") << 0;
    QTest::newRow("nothing") << kUnsetDouble << kUnsetDouble << kUnsetDouble << QStringLiteral("-- -- --") << 0;
}

void tst_MainStatusBar::indexText()
{
    QFETCH(double, price);
    QFETCH(double, change);
    QFETCH(double, percent);
    QFETCH(QString, text);
    QFETCH(int, updown);

    // Starts outside the range 0 to 2, so a call that never writes the value fails the comparison
    // below.
    int gotUpdown = -1;
    // A static call, so the row depends on no bar state. The code passed in does not show up in
    // the text.
    QCOMPARE(MainStatusBar::indexText(stock("sh000001", price, change, percent), &gotUpdown), text);
    QCOMPARE(gotUpdown, updown);
}

void tst_MainStatusBar::pushUpdatesLabelsAndIgnoresUnknownCodes()
{
    // A push may hold only some of the indexes, and codes the bar has no cell for. The third
    // record must be skipped without disturbing the two before it, and sz399001, which is not
    // sent, keeps its placeholder.
    VornData::SLStock records[] = {stock("sh000001", 3245.67, 12.34, 0.38), stock("sz399006", 1900.0, -23.47, -1.22),
                                   stock("sh999999", 1.0, 1.0, 1.0)};
    m_bar->slotSubIndexArrived(reinterpret_cast<char *>(records), 3);
    QCOMPARE(m_bar->indexLabel("sh000001")->text(), QStringLiteral("3245.67↑ 12.34 0.38%"));
    QCOMPARE(m_bar->indexLabel("sh000001")->property("updown").toInt(), 1);
    QCOMPARE(m_bar->indexLabel("sz399006")->text(), QStringLiteral("1900.00↓ -23.47 -1.22%"));
    QCOMPARE(m_bar->indexLabel("sz399006")->property("updown").toInt(), 2);
    QCOMPARE(m_bar->indexLabel("sz399001")->text(), QStringLiteral("-- -- --"));
}

void tst_MainStatusBar::failedPushChangesNothing()
{
    VornData::SLStock first[] = {stock("sh000001", 3245.67, 12.34, 0.38)};
    // Goes in through the manager and not through the bar's slot, so the error code, the last
    // argument, is part of the path under test. With 0 the record reaches the label.
    m_bar->indexMgr()->onOptionalDyna(1, reinterpret_cast<char *>(first), 1, 0);
    VornData::SLStock later[] = {stock("sh000001", 3000.0, -20.0, -0.5)};
    // Good looking figures arrive with error 5. They must be dropped whole: neither 3000.00 nor
    // the falling colour may appear.
    m_bar->indexMgr()->onOptionalDyna(1, reinterpret_cast<char *>(later), 1, 5);
    QCOMPARE(m_bar->indexLabel("sh000001")->text(), QStringLiteral("3245.67↑ 12.34 0.38%"));
    QCOMPARE(m_bar->indexLabel("sh000001")->property("updown").toInt(), 1);
}

void tst_MainStatusBar::indexClick_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("record");
    // The target of the click is page 3. Coming from page 0 the switch is recorded; when page 3 is
    // already showing, the message is still sent but nothing is recorded.
    QTest::newRow("from home") << 0 << true;
    QTest::newRow("on detail page") << 3 << false;
}

void tst_MainStatusBar::indexClick()
{
    QFETCH(int, page);
    QFETCH(bool, record);
    VornObject::m_sMsgBus->setGlobalPageId(page);

    // indexLabel() hands out a plain QLabel, while the clicked signal belongs to ActivityLabel.
    // Emitting it directly spares the test from showing the bar and aiming a mouse event.
    auto *label = qobject_cast<ActivityLabel *>(m_bar->indexLabel("sh000001"));
    QVERIFY(label);
    emit label->clicked();

    QCOMPARE(m_root->messages.size(), 1);
    const std::map<QString, QString> expected{{"vorn_cmd", "root_switch_page"},
                                              {"page_id", "3"},
                                              {"stock_id", "sh000001"},
                                              {"stock_left_list_type", "0"},
                                              {"stock_left_list_type_name", "大盘"},
                                              {"stock_nav_quote_list_param", "1"}};
    // Compares the complete map, so a key that is added, lost or changed fails the test, not only
    // a wrong stock id.
    QVERIFY(m_root->messages.first() == expected);
    QCOMPARE(recorded(), record);
    // Besides the message, the click leaves a quote list with VornObject. It holds all the
    // ticker's codes in ticker order, not just the one clicked, and has to be set in both rows.
    const StockQuoteListParam param = VornObject::getDetailStockListParam();
    QCOMPARE(param.listType, 6);
    QCOMPARE(QStringList(param.stockList.toList()), m_bar->indexCodes());
}

void tst_MainStatusBar::motionReply_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("state");
    // The line is built from two spaces, the stock name, one space and the caption of the type.
    // The state goes with the direction of the move.
    QTest::newRow("rocket") << 2 << QStringLiteral("  浦发银行 火箭发射") << QStringLiteral("rise");
    // The state is not a matter of the word in the caption: a limit-up that opens counts as a
    // fall, and in the next row a limit-down that opens counts as a rise.
    QTest::newRow("limit-up opens") << 11 << QStringLiteral("  浦发银行 打开涨停") << QStringLiteral("fall");
    QTest::newRow("limit-down opens") << 12 << QStringLiteral("  浦发银行 打开跌停") << QStringLiteral("rise");
    QTest::newRow("last") << 17 << QStringLiteral("  浦发银行 卖出新单") << QStringLiteral("fall");
    // 99 lies above the last known type, 17, and the next row's -1 below the first, 0. Both must
    // give an empty caption and the default state instead of reading outside the known types; the
    // space after the name stays.
    QTest::newRow("unknown") << 99 << QStringLiteral("  浦发银行 ") << QStringLiteral("default");
    QTest::newRow("negative") << -1 << QStringLiteral("  浦发银行 ") << QStringLiteral("default");
}

void tst_MainStatusBar::motionReply()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QString, state);

    VornData::ShortMotionInfo info;
    VornData::ShortMotionItem item;
    item.shortType = type;
    item.stockCode = "sh600000";
    item.stockName = "浦发银行";
    info.items.append(item);
    // The last argument is the error code, 0 for a good reply. The item's name goes into the text
    // and its code into motionCode(), which a later click uses.
    m_bar->onShortMotionInfo(1, info, 0);
    QCOMPARE(m_bar->motionLabel()->text(), text);
    QCOMPARE(m_bar->motionLabel()->property("state").toString(), state);
    QCOMPARE(m_bar->motionCode(), QStringLiteral("sh600000"));
}

void tst_MainStatusBar::emptyMotionThenClickSendsNothing()
{
    VornData::ShortMotionInfo info;
    VornData::ShortMotionItem item;
    item.shortType = 2;
    item.stockCode = "sh600000";
    item.stockName = "浦发银行";
    info.items.append(item);
    // Fills the line first, so that the empty reply has a text, a state and a code to clear.
    m_bar->onShortMotionInfo(1, info, 0);

    // A good reply without items means there is nothing to report, so the line is reset. The same
    // empty reply with an error code is treated differently, as failedMotionReplyKeepsTheLine()
    // shows.
    m_bar->onShortMotionInfo(1, VornData::ShortMotionInfo(), 0);
    QCOMPARE(m_bar->motionLabel()->text(), QStringLiteral(" 暂无数据 "));
    QCOMPARE(m_bar->motionLabel()->property("state").toString(), QStringLiteral("default"));
    // The code has to go together with the text. If it stayed, a click on the "no data" line would
    // still open the previous stock.
    QVERIFY(m_bar->motionCode().isEmpty());
    emit m_bar->motionLabel()->clicked();
    QVERIFY(m_root->messages.isEmpty());
    QVERIFY(!recorded());
}

void tst_MainStatusBar::failedMotionReplyKeepsTheLine()
{
    VornData::ShortMotionInfo info;
    VornData::ShortMotionItem item;
    item.shortType = 4;
    item.stockCode = "sz000001";
    item.stockName = "平安银行";
    info.items.append(item);
    m_bar->onShortMotionInfo(1, info, 0);
    // An empty reply again, but with error 3: it says nothing about the market, so the text, the
    // state and the code of the last good reply all stay.
    m_bar->onShortMotionInfo(1, VornData::ShortMotionInfo(), 3);
    QCOMPARE(m_bar->motionLabel()->text(), QStringLiteral("  平安银行 高台跳水"));
    QCOMPARE(m_bar->motionLabel()->property("state").toString(), QStringLiteral("fall"));
    QCOMPARE(m_bar->motionCode(), QStringLiteral("sz000001"));
}

void tst_MainStatusBar::motionClickRecordsAwayFromDetailPage()
{
    VornData::ShortMotionInfo info;
    VornData::ShortMotionItem item;
    item.shortType = 0;
    item.stockCode = "sh600519";
    item.stockName = "贵州茅台";
    info.items.append(item);
    m_bar->onShortMotionInfo(1, info, 0);

    emit m_bar->motionLabel()->clicked();
    QVERIFY(recorded());
    // Clears the trace of the first click; otherwise the check after the second one would see the
    // old record.
    forgetRecorded();
    VornObject::m_sMsgBus->setGlobalPageId(3);
    emit m_bar->motionLabel()->clicked();
    QVERIFY(!recorded());

    // Only three keys here: unlike a click on an index, a click on the motion line sends no list
    // type and no quote list flag.
    const std::map<QString, QString> expected{
        {"vorn_cmd", "root_switch_page"}, {"page_id", "3"}, {"stock_id", "sh600519"}};
    // Both clicks sent the same message. The page showing decides only whether the switch is
    // recorded, never whether it is sent.
    QCOMPARE(m_root->messages.size(), 2);
    QVERIFY(m_root->messages.at(0) == expected);
    QVERIFY(m_root->messages.at(1) == expected);
}

void tst_MainStatusBar::clockWithoutServerTime()
{
    LocalTimeWidget clock;
    // Waits longer than a second, so the placeholder is checked after the clock has had time to
    // tick and not just as it was built.
    QTest::qWait(1200);
    QCOMPARE(clock.timeText(), QStringLiteral("--:--:--"));
    clock.onServerTime(0, 1700000000, 0);
    clock.onServerTime(0, 1700000000, 7);
    QCOMPARE(clock.offset(), LocalTimeWidget::kNoOffset);
    QTest::qWait(1200);
    QCOMPARE(clock.timeText(), QStringLiteral("--:--:--"));
}

void tst_MainStatusBar::clockFollowsTheServerNotALocalJump_data()
{
    QTest::addColumn<int>("jumpSecs");
    QTest::newRow("an hour ahead") << 3600;
    QTest::newRow("an hour back") << -3600;
}

// The machine's clock jumps after the server's answer: the clock goes on
// from the server's time, at once, not from the jumped one.
void tst_MainStatusBar::clockFollowsTheServerNotALocalJump()
{
    QFETCH(int, jumpSecs);
    constexpr qint64 kServerSecs = 1700000000;
    // The replaced clock is shared by the whole program. The guard puts the default back even when
    // a failing check returns early from the test.
    auto restore = qScopeGuard([] { MarketTime::setClock({}); });
    LocalTimeWidget clock;
    QElapsedTimer sinceAnswer;
    // Started before the answer is delivered, so the elapsed time is never shorter than the
    // clock's own running time. It does not go through MarketTime, so the jump cannot touch it.
    sinceAnswer.start();
    clock.onServerTime(0, int(kServerSecs), 0);
    // Set only after the answer: the offset has been taken from the true time by then, and the
    // jump comes on top of it.
    MarketTime::setClock([jumpSecs] { return QDateTime::currentMSecsSinceEpoch() + qint64(jumpSecs) * 1000; });
    QTRY_VERIFY_WITH_TIMEOUT(clock.timeText() != QStringLiteral("--:--:--"), 3000);
    const QString shown = clock.timeText();
    // Between the answer and now, whatever the load.
    QStringList server;
    // Lists every second the clock could rightly show. With 1400 ms elapsed, 1400 / 1000 + 1 is 2,
    // so the list runs from 1700000000 to 1700000002. A clock that followed the jump would be 3600
    // seconds away and match none of them.
    for (qint64 s = kServerSecs; s <= kServerSecs + sinceAnswer.elapsed() / 1000 + 1; ++s)
        server << MarketTime::fromSecs(s).toString(QStringLiteral("HH:mm:ss"));
    QVERIFY2(server.contains(shown), qPrintable(shown + QLatin1String(" not in ") + server.join(QLatin1Char(' '))));
}

void tst_MainStatusBar::motionListOpensCentredOnItsWindow_data()
{
    QTest::addColumn<bool>("byBus");
    QTest::newRow("more button") << false;
    QTest::newRow("bus command, bar hidden") << true;
}

void tst_MainStatusBar::motionListOpensCentredOnItsWindow()
{
    QFETCH(bool, byBus);
    QWidget *owner = nullptr;
    // Both variables start with the value that fails the checks below, so a hook that never runs
    // cannot pass for a well placed dialog.
    bool movedByHand = true;
    ModalHelpers::ExecHookScope hook([&](BaseDialog *dialog) {
        owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
        // Qt sets WA_Moved once a widget has been given a position, which would switch off its own
        // centring of the dialog.
        movedByHand = dialog->testAttribute(Qt::WA_Moved);
        return int(QDialog::Rejected);
    });
    if (byBus) {
        // The bar is never shown in this row: the bus command must open the list even while the
        // bar is hidden.
        QVERIFY(!m_bar->isVisible());
        m_root->sendMessage(QStringLiteral("root_frame//mainstatusbar"),
                            {{QStringLiteral("vorn_cmd"), QStringLiteral("show_dxyd_dlg")}});
    } else {
        m_bar->show();
        QTest::mouseClick(m_bar->moreButton(), Qt::LeftButton);
    }
    QCOMPARE(hook.seen(), QStringList{"ShortTermChangeDialog"});
    // A dialog of the bar's window that nobody placed: Qt centres it on
    // that window when it shows (the window test sees where).
    QCOMPARE(owner, m_bar->window());
    QVERIFY(!movedByHand);
    // Other commands are ignored.
    m_root->sendMessage(QStringLiteral("root_frame//mainstatusbar"), {{QStringLiteral("vorn_cmd"), QStringLiteral("x")}});
    // Still the one dialog from above, so the unknown command opened nothing.
    QCOMPARE(hook.seen().size(), 1);
}

void tst_MainStatusBar::feedbackOpensItsDialog()
{
    ModalHelpers::ExecHookScope hook(QDialog::Rejected);
    m_bar->show();
    auto *opinion = m_bar->findChild<QPushButton *>(QStringLiteral("opinion"));
    QVERIFY(opinion);
    QCOMPARE(opinion->text(), QStringLiteral("留言"));
    QTest::mouseClick(opinion, Qt::LeftButton);
    QCOMPARE(hook.seen(), QStringList{"FeedbackDialog"});
}

// The "online" button carries the link state as its "connected" property
// (the skin draws both looks) and says it in its tool tip.
void tst_MainStatusBar::onlineButtonFollowsTheLink()
{
    // The button belongs to the clock widget, but the link state reaches it through the bar's
    // onNetIoReady().
    QPushButton *online = m_bar->clock()->statusButton();
    QCOMPARE(online->objectName(), QStringLiteral("online"));
    QVERIFY(online->text().isEmpty());
    QCOMPARE(online->property("connected").toBool(), false);
    QCOMPARE(online->toolTip(), QStringLiteral("行情服务器未连接"));
    m_bar->onNetIoReady(true);
    QCOMPARE(online->property("connected").toBool(), true);
    QCOMPARE(online->toolTip(), QStringLiteral("行情服务器已连接"));
    // Going down again has to restore both the property and the tool tip of the start, not just
    // change one of them.
    m_bar->onNetIoReady(false);
    QCOMPARE(online->property("connected").toBool(), false);
    QCOMPARE(online->toolTip(), QStringLiteral("行情服务器未连接"));
}

// While the link is down the indexes show no figures and no rise or fall,
// their tool tips say why, and the clock shows no time, at once and on
// every tick; the first push after the link is back shows live figures.
void tst_MainStatusBar::linkDownShowsNoLiveFigures()
{
    // A time answer and a push, as over a live link.
    pushWideFallingIndexes(*m_bar);
    LocalTimeWidget *clock = m_bar->clock();
    clock->onServerTime(0, 1700000000, 0);
    QTRY_VERIFY_WITH_TIMEOUT(clock->timeText() != QStringLiteral("--:--:--"), 3000);
    // Asks for the full text because the label itself may hold a shortened line, depending on the
    // bar's width.
    QCOMPARE(m_bar->indexFullText(QStringLiteral("sh000001")), QStringLiteral("3245.67↓ -45.17 -1.37%"));

    m_bar->onNetIoReady(false);
    QVERIFY(!m_bar->quoteLive());
    QCOMPARE(clock->timeText(), QStringLiteral("--:--:--"));
    for (const QString &code : m_bar->indexCodes()) {
        QLabel *label = m_bar->indexLabel(code);
        QCOMPARE(label->text(), QStringLiteral("-- -- --"));
        QCOMPARE(label->property("updown").toInt(), 0);
        // The tool tip sits on the cell around the label, not on the label.
        QVERIFY2(label->parentWidget()->toolTip().contains(QStringLiteral("行情服务器未连接")), qPrintable(code));
    }
    // Long enough for another tick. The clock had a server time before the link went down, and the
    // tick must not bring it back.
    QTest::qWait(1200);
    QCOMPARE(clock->timeText(), QStringLiteral("--:--:--"));

    m_bar->onNetIoReady(true);
    pushWideFallingIndexes(*m_bar);
    QVERIFY(m_bar->quoteLive());
    QLabel *first = m_bar->indexLabel(QStringLiteral("sh000001"));
    QCOMPARE(first->text(), QStringLiteral("3245.67↓ -45.17 -1.37%"));
    QCOMPARE(first->property("updown").toInt(), 2);
    // The index name and the full line, with nothing left of the message about the missing link.
    QCOMPARE(first->parentWidget()->toolTip(), QStringLiteral("上证指数 3245.67↓ -45.17 -1.37%"));
}

void tst_MainStatusBar::twoRowsAndWholeIndexLinesAt1360_data()
{
    QTest::addColumn<QString>("family");
    // An empty family leaves the font family out of the style sheet, so the row measures with
    // whatever the platform chooses.
    QTest::newRow("default family") << QString();
    QTest::newRow("WenQuanYi Zen Hei") << QStringLiteral("WenQuanYi Zen Hei");
}

// At the main window's default width every index's value line stands whole,
// with long values, and the second row is as tall as its buttons and box.
void tst_MainStatusBar::twoRowsAndWholeIndexLinesAt1360()
{
    QFETCH(QString, family);
    // Takes the place of the bar from init(), so it needs its owner and createWg() again before
    // use.
    m_bar = std::make_unique<MainStatusBar>(nullptr, QStringLiteral("mainstatusbar"));
    m_bar->setOwner(m_root.get());
    m_bar->createWg();
    // As the skins set it.
    m_bar->setStyleSheet(family.isEmpty() ? QStringLiteral("QWidget { font-size: 12px; }")
                                          : QStringLiteral("QWidget { font-size: 12px; font-family: \"%1\"; }").arg(family));
    // The long values are in before the bar is shown, so the layout is measured with them and not
    // with the short placeholders.
    pushWideFallingIndexes(*m_bar);
    // The main window's grid keeps a margin of 1 on each side.
    m_bar->resize(1358, MainStatusBar::kHeight);
    m_bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bar.get()));
    // A layout that needs more room would push a top-level window beyond the size it was given, so
    // this also checks that both rows fit into kHeight.
    QCOMPARE(m_bar->height(), MainStatusBar::kHeight);
    for (const QString &code : m_bar->indexCodes()) {
        QLabel *label = m_bar->indexLabel(code);
        // The labels sit inside cells, so their own position is relative to the cell. mapTo()
        // turns it into bar coordinates.
        const QRect inBar(label->mapTo(m_bar.get(), QPoint(0, 0)), label->size());
        QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
                 qPrintable(QStringLiteral("%1: %2 < %3 (%4 %5px, bar %6)")
                            .arg(code)
                            .arg(label->width())
                            .arg(label->fontMetrics().horizontalAdvance(label->text()))
                            .arg(QFontInfo(label->font()).family())
                            .arg(QFontInfo(label->font()).pixelSize())
                            .arg(m_bar->width())));
        // QRect::right() is the last pixel inside, x + width - 1. In a bar 1358 wide a label may
        // end at 1357 at most, hence the strict comparison.
        QVERIFY2(inBar.right() < m_bar->width(), qPrintable(QStringLiteral("%1 ends at %2").arg(code).arg(inBar.right())));
        QVERIFY(label->height() >= label->fontMetrics().height());
    }
    // The second row: buttons, search box and clock whole and below the first.
    const int firstRowBottom = m_bar->indexLabel(QStringLiteral("sh000001"))->mapTo(m_bar.get(), QPoint(0, 0)).y()
                               + m_bar->indexLabel(QStringLiteral("sh000001"))->height();
    // The casts give the list one common element type. The bottom of the first row was computed as
    // y plus height, the first pixel below the label, so a top equal to it does not overlap.
    for (QWidget *w : {static_cast<QWidget *>(m_bar->findChild<QPushButton *>(QStringLiteral("opinion"))),
                       static_cast<QWidget *>(m_bar->clock())}) {
        const QRect inBar(w->mapTo(m_bar.get(), QPoint(0, 0)), w->size());
        QVERIFY2(inBar.top() >= firstRowBottom, qPrintable(w->objectName()));
        QVERIFY2(inBar.bottom() < m_bar->height(), qPrintable(w->objectName()));
        QVERIFY2(w->height() >= w->minimumSizeHint().height(), qPrintable(w->objectName()));
        QVERIFY(inBar.right() < m_bar->width());
    }
}

void tst_MainStatusBar::narrowBarShowsWholePartsOnly_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("shortened");
    QTest::newRow("1358") << 1358 << false;
    QTest::newRow("1022") << 1022 << true;
    // 0 is not a real width: the test replaces it with the bar's own minimum once the style sheet
    // is in force.
    QTest::newRow("the bar's minimum") << 0 << true;
}

// Each index shows its name and its line's leading whole parts, at least
// its figure, not squeezed and inside the bar, down to the bar's minimum
// width; the tool tip holds the whole line. Widened again, every line is
// whole.
void tst_MainStatusBar::narrowBarShowsWholePartsOnly()
{
    QFETCH(int, width);
    QFETCH(bool, shortened);
    m_bar = std::make_unique<MainStatusBar>(nullptr, QStringLiteral("mainstatusbar"));
    m_bar->setOwner(m_root.get());
    m_bar->createWg();
    m_bar->setStyleSheet(QStringLiteral("QWidget { font-size: 12px; }"));
    pushWideFallingIndexes(*m_bar);
    // Applies the style sheet now. Before the first show the fonts may not be set yet, and the
    // minimum width read below would be measured with the wrong ones.
    m_bar->ensurePolished();
    if (width == 0) {
        width = m_bar->minimumSizeHint().width();
        // The minimum may not exceed 1022, or the row before this one would ask for a width the
        // bar cannot take.
        QVERIFY2(width <= 1022, qPrintable(QString::number(width)));
    }
    m_bar->resize(width, MainStatusBar::kHeight);
    m_bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bar.get()));
    // The window system may deliver the new size late, so the width is polled; the events handled
    // after it let the labels be fitted to that size.
    QTRY_COMPARE(m_bar->width(), width);
    QCoreApplication::processEvents();
    // Step 0 means every line is whole; a higher step means parts have been left out to fit.
    QCOMPARE(m_bar->indexFitStep() > 0, shortened);
    for (const QString &code : m_bar->indexCodes()) {
        QLabel *label = m_bar->indexLabel(code);
        QVERIFY2(label->isVisibleTo(m_bar.get()), qPrintable(code));
        QVERIFY2(label->parentWidget()->toolTip().endsWith(m_bar->indexFullText(code)), qPrintable(code));
        const QStringList whole = m_bar->indexFullText(code).split(QLatin1Char(' '));
        const QStringList parts = label->text().split(QLatin1Char(' '));
        // Compares whole parts from the front. With "3245.67↓ -45.17" the label gives two parts,
        // equal to the first two of the full line. A figure cut in the middle would differ, and so
        // would an empty label, which splits into one empty part.
        QVERIFY2(!parts.isEmpty() && whole.mid(0, parts.size()) == parts, qPrintable(code + QLatin1Char(':') + label->text()));
        QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()), qPrintable(code));
        QVERIFY2(label->mapTo(m_bar.get(), QPoint(label->width() - 1, 0)).x() < m_bar->width(), qPrintable(code));
    }

    m_bar->resize(1358, MainStatusBar::kHeight);
    // The shortening has to be undone when room comes back, so the labels must be refilled from
    // the full text and not from what they last showed.
    QTRY_COMPARE(m_bar->indexFitStep(), 0);
    for (const QString &code : m_bar->indexCodes()) {
        QCOMPARE(m_bar->indexLabel(code)->text(), m_bar->indexFullText(code));
        QVERIFY(m_bar->indexLabel(code)->isVisibleTo(m_bar.get()));
    }
}

// Creates the QApplication the widgets need and runs the test slots. The .moc file is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(tst_MainStatusBar)
#include "tst_mainstatusbar.moc"
