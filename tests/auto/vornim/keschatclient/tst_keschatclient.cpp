// The chat window of the title bar's chat button, hosting the customer chat
// page against the quote-server peer.

#include "kesclient/keschatclient.h"
#include "kesclient/keszgwnd.h"
#include "kesclient/userconverstationpanel.h"
#include "publicfuncs/publicfuncs.h"

#include "chatpanel/chatpanel.h"
#include "immessagepage/texteditwidget.h"
#include "pixelchecks.h"
#include "StyleSheet/stylesheet.h"
#include "chatpanel/chatpaneltitel.h"
#include "historynavigative/historychatrecordview.h"
#include "historynavigative/faceinputwnd.h"
#include "historynavigative/historyfacepanel.h"
#include "clientsocket/packctrl.h"
#include "clientsocket/rsasignature.h"
#include "datamgr/iminnerdatamgr.h"
#include "globalpopwndmgr/globalpopwndmgr.h"
#include "helpers/failurebox.h"
#include "immsgmanager/immsghistory.h"
#include "immsgmanager/immsgmanager.h"
#include "lists/conversation/customerconversationlistview.h"
#include "packetprocessor/packetprocessor.h"
#include "chatpeerlink.h"
#include "quotepeerprocess.h"
#include "requestsweep.h"
#include "titlebar.h"
#include "windowcontrolbox.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"

#include <QTextEdit>
#include <QtTest>

#include <QPushButton>
#include <QScreen>
#include <QLineEdit>
#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>

using namespace Imx;

namespace {

constexpr int kEventTimeoutMs = 10000;
constexpr quint64 kOwn = 880062;
constexpr quint64 kFirst = 711;
constexpr quint64 kSecond = 712;
constexpr quint64 kNoUser = ~quint64(0);

void setContacts()
{
    QVector<InnerCustomer> vec;
    QMap<quint64, InnerCustomer> map;
    QVector<UserItem> rows;
    quint32 time = 1800000000u;
    for (quint64 uid : {kFirst, kSecond}) {
        InnerCustomer inner;
        inner.customer.userinfo.uid = uid;
        inner.customer.valid = 1;
        vec.append(inner);
        map.insert(uid, inner);
        UserItem row;
        row.uid = uid;
        row.msgTime = time--;
        row.valid = 1;
        rows.append(row);
    }
    ImInnerDataMgr::instance()->setMailList(vec, map);
    ImInnerDataMgr::instance()->setConversationVec(rows);
}

} // namespace

class tst_KesChatClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void windowShape();
    void hidingDeactivatesAndAfterActiveRestarts_data();
    void hidingDeactivatesAndAfterActiveRestarts();
    void registeredWhileAlive();
    void maximiseControlFollowsTheState();
    void everyPanelReads_data();
    void everyPanelReads();
    void opensCentredOnTheMainWindow_data();
    void opensCentredOnTheMainWindow();

private:
    QuotePeerProcess *m_peer = nullptr;
    PacketProcessor *m_processor = nullptr;
    QTemporaryDir m_base;
};

void tst_KesChatClient::initTestCase()
{
    QVERIFY(m_base.isValid());
    VornObject::init();
    VornUserDataMgr::getInstance()->setBaseDir(m_base.path());
    VornUserDataMgr::getInstance()->setCurrentUserId(QString::number(kOwn));
    IMMsgHistory::setWarningHandler([](const QString &, const QString &) {});
    IMMsgHistory::instance()->setCachePath(m_base.path() + QStringLiteral("/user"));
    Vorncfg::getInstance()->setClientVersionType(1);

    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    for (int cmd : {20002, 20008})
        QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "reply"}, {"cmd", cmd}, {"reply", QJsonArray()}},
                                       kEventTimeoutMs));
    QVERIFY(ChatPeerLink::connectAndLogIn(m_peer, m_processor, kOwn, 3 * kEventTimeoutMs));
    FailureBox::setTestHook([](const QString &, const QString &) {});
    setContacts();
}

void tst_KesChatClient::cleanupTestCase()
{
    FailureBox::setTestHook({});
    IMMsgHistory::instance()->unInit();
    delete m_processor;
    delete m_peer;
}

void tst_KesChatClient::windowShape()
{
    RequestSweep sweep(1000000);
    KesChatClient window;
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.minimumSize(), QSize(800, 600));
    QVERIFY(window.width() >= 800 && window.height() >= 600);
    QVERIFY(window.parent() == nullptr);
    TitleBar *title = window.getTilte();
    QVERIFY(title);
    QCOMPARE(title->objectName(), QStringLiteral("KesChatWnd"));
    QCOMPARE(title->height(), 30);
    QVERIFY(title->titleLabel());
    QCOMPARE(title->titleLabel()->text(), QStringLiteral("青语"));
    QCOMPARE(window.windowTitle(), QStringLiteral("青语"));
    QVERIFY(window.zgWnd());
    QVERIFY(window.zgWnd()->isVisible());
    QVERIFY(window.zgWnd()->isAncestorOf(window.zgWnd()->chatPanel()));
    QVERIFY(window.isAncestorOf(window.zgWnd()));
    // Movable and resizable.
    QCOMPARE(window.windowsFlags(), 3);
}

void tst_KesChatClient::hidingDeactivatesAndAfterActiveRestarts_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("firstRequestId");
    QTest::newRow("hide") << "hide" << 3000000;
    QTest::newRow("close") << "close" << 2000000;
    // Escape where the keys are (the message input), as a user closes it.
    QTest::newRow("escape") << "escape" << 5000000;
}

void tst_KesChatClient::hidingDeactivatesAndAfterActiveRestarts()
{
    QFETCH(QString, how);
    QFETCH(int, firstRequestId);
    // The conversation body leaves its requests pending when it is deleted.
    RequestSweep sweep(firstRequestId);
    KesChatClient window;
    CustomerConversationListView *list = window.zgWnd()->conversationPanel()->adviserList();
    QSignalSpy picks(window.zgWnd()->conversationPanel(), &UserConverstationPanel::signalChangeUserId);

    // The way the title bar opens it.
    window.showNormal();
    window.activateWindow();
    window.afterActive();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE_WITH_TIMEOUT(list->currentUid(), kFirst, kEventTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(window.zgWnd()->chatPanel()->currentUserId(), qulonglong(kFirst), kEventTimeoutMs);

    if (how == QLatin1String("close")) {
        window.close();
    } else if (how == QLatin1String("escape")) {
        QTextEdit *input = nullptr;
        for (QTextEdit *edit : window.findChildren<QTextEdit *>()) {
            if (!edit->isReadOnly() && edit->isVisible())
                input = edit;
        }
        QVERIFY(input);
        QTest::keyClick(input, Qt::Key_Escape);
    } else {
        window.hide();
    }
    QVERIFY(!window.isVisible());
    QCOMPARE(list->currentUid(), kNoUser);

    window.showNormal();
    window.afterActive();
    QTRY_COMPARE_WITH_TIMEOUT(list->currentUid(), kFirst, kEventTimeoutMs);
    QVERIFY(picks.size() >= 2);
}

void tst_KesChatClient::registeredWhileAlive()
{
    RequestSweep sweep(4000000);
    QPointer<KesChatClient> window = new KesChatClient(nullptr);
    QVERIFY(GlobalPopWndMgr::instance().windows().contains(window.data()));
    KesChatClient *raw = window.data();
    delete window.data();
    QVERIFY(!GlobalPopWndMgr::instance().windows().contains(raw));
}

void tst_KesChatClient::maximiseControlFollowsTheState()
{
    RequestSweep sweep(1000000);
    KesChatClient window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WindowControlBox *box = window.getTilte()->windowControlBox();
    QPushButton *control = box->maxButton();
    // "expandBtn" draws the maximise mark, "narrowBtn" the restore mark.
    QCOMPARE(control->objectName(), QStringLiteral("expandBtn"));
    control->click();
    QTRY_VERIFY_WITH_TIMEOUT(window.isMaximized(), 60000);
    QCOMPARE(control->objectName(), QStringLiteral("narrowBtn"));
    control->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isMaximized(), 60000);
    QCOMPARE(control->objectName(), QStringLiteral("expandBtn"));
    // A change from elsewhere, and a new style, keep the control in step.
    window.showMaximized();
    QTRY_COMPARE_WITH_TIMEOUT(control->objectName(), QStringLiteral("narrowBtn"), 60000);
    window.showNormal();
    QTRY_COMPARE_WITH_TIMEOUT(control->objectName(), QStringLiteral("expandBtn"), 60000);
    window.setStyleSheet(QStringLiteral("QWidget { color: #101010; }"));
    QCOMPARE(control->objectName(), QStringLiteral("expandBtn"));
}

void tst_KesChatClient::opensCentredOnTheMainWindow_data()
{
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("placed");
    const QRect screen(0, 0, 1920, 1050);
    QTest::newRow("on a maximised main window") << QRect(0, 0, 1920, 1050) << screen << QRect(560, 225, 800, 600);
    QTest::newRow("on one in the middle") << QRect(300, 150, 1000, 700) << screen << QRect(400, 200, 800, 600);
    QTest::newRow("on a small one at the corner") << QRect(0, 0, 400, 300) << screen << QRect(0, 0, 800, 600);
    QTest::newRow("on one near the bottom right") << QRect(1500, 800, 400, 240) << screen
                                                  << QRect(1120, 450, 800, 600);
    QTest::newRow("on the second screen") << QRect(2200, 100, 1000, 800) << QRect(1920, 0, 1920, 1080)
                                          << QRect(2300, 200, 800, 600);
    QTest::newRow("a screen smaller than the window") << QRect(0, 0, 640, 480) << QRect(0, 0, 640, 480)
                                                      << QRect(0, 0, 640, 480);
}

void tst_KesChatClient::opensCentredOnTheMainWindow()
{
    QFETCH(QRect, owner);
    QFETCH(QRect, area);
    QFETCH(QRect, placed);
    QCOMPARE(publicfuncs::centredOver(owner, area, QSize(800, 600)), placed);

    // The window goes there once; shown again after the user moved it, it
    // stays where it was put.
    RequestSweep sweep(1000000);
    QWidget main;
    main.setWindowTitle(QStringLiteral("main"));
    main.setGeometry(100, 50, 500, 400);
    KesChatClient window;
    window.placeOver(&main);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.hide();
    window.move(window.pos() + QPoint(-37, -21));
    const QPoint moved = window.pos();
    window.placeOver(&main);
    window.show();
    QCOMPARE(window.pos(), moved);
}

void tst_KesChatClient::everyPanelReads_data()
{
    QTest::addColumn<int>("skin");
    QTest::newRow("black skin") << int(CStyleSheet::Black);
    QTest::newRow("white skin") << int(CStyleSheet::White);
}

void tst_KesChatClient::everyPanelReads()
{
    QFETCH(int, skin);
    CStyleSheet::GetInstance()->SetStyle(CStyleSheet::EStyleSheet(skin));
    RequestSweep sweep(3000000);
    KesChatClient window;
    window.showNormal();
    window.afterActive();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ChatPanel *chat = window.zgWnd()->chatPanel();
    QTRY_COMPARE_WITH_TIMEOUT(chat->currentUserId(), qulonglong(kFirst), kEventTimeoutMs);
    chat->slotSwitchRightWndType(0);
    HistoryFacePanel *history = chat->historyPanel();
    QTRY_VERIFY_WITH_TIMEOUT(history->isVisible(), 60000);

    // Every button that shows no text shows a picture, not a flat block,
    // and says what it does.
    QStringList blank;
    int seen = 0;
    for (QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
        if (!button->isVisible() || !button->text().trimmed().isEmpty())
            continue;
        ++seen;
        const QImage shot = button->grab().toImage();
        const QString name = button->objectName();
        // Inside its border: a flat block is one colour there.
        if (PixelChecks::colourCount(shot, shot.rect().adjusted(2, 2, -2, -2)) < 3)
            blank << name + QStringLiteral(" blank");
        if (shot.width() > 40)
            blank << name + QStringLiteral(" %1 px wide").arg(shot.width());
        // The window's own controls speak for themselves.
        const bool control = QStringList{"minBtn", "expandBtn", "narrowBtn", "closeBtn"}.contains(name);
        if (button->toolTip().isEmpty() && !control)
            blank << name + QStringLiteral(" without a tool tip");
    }
    QVERIFY(seen >= 8);
    QVERIFY2(blank.isEmpty(), qPrintable(blank.join(QStringLiteral(", "))));
    for (QPushButton *button : {history->closeButton(), history->searchBox()->searchButton(),
                                chat->findChild<ChatPanelTitel *>()->recordButton(),
                                chat->findChild<ChatPanelTitel *>()->imgButton()})
        QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName()));

    // The search field's placeholder and text start right of its picture.
    QLineEdit *edit = history->searchBox()->lineEdit();
    QPushButton *search = history->searchBox()->searchButton();
    QVERIFY(search->geometry().right() < edit->textMargins().left());
    const auto textArea = [edit] {
        const QImage shot = edit->grab().toImage();
        return PixelChecks::colourCount(shot, QRect(edit->textMargins().left(), 4, 40, shot.height() - 8));
    };
    QVERIFY2(textArea() >= 4, "the placeholder is hidden");
    QTest::keyClicks(edit, QStringLiteral("zqx"));
    QCOMPARE(edit->text(), QStringLiteral("zqx"));
    QVERIFY2(textArea() >= 4, "the typed text is hidden");

    // Nothing matches: the no-result text stands out from the list.
    HistoryChatRecordView *results = history->textView();
    QTRY_VERIFY_WITH_TIMEOUT(results->isVisible(), 60000);
    const QImage list = results->viewport()->grab().toImage();
    const QRect band(0, list.height() / 2 - 12, list.width(), 24);
    const QColor ground = PixelChecks::mostCommon(list, band);
    int strongest = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = 0; x < list.width(); ++x)
            strongest = std::max(strongest, std::abs(QColor(list.pixel(x, y)).lightness() - ground.lightness()));
    QVERIFY2(strongest > 120, qPrintable(QString::number(strongest)));
    if (qEnvironmentVariableIsSet("VORN_KEEP_SHOTS"))
        window.grab().save(QStringLiteral("/tmp/chatwindow-%1.png").arg(skin));

    // Beside the panel the conversation keeps room for its messages, as far
    // as the screen allows.
    const int screenRoom = window.screen()->availableGeometry().width() - ChatPanel::kHistoryWidth - 260;
    QVERIFY(chat->sessionWidget()->width() >= std::min(int(ChatPanel::kMinConversationWidth), screenRoom));
}

QTEST_MAIN(tst_KesChatClient)
#include "tst_keschatclient.moc"
