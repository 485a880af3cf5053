// History pages of a chat conversation: the Python quote-server peer answers
// GetMsg (20002), the read mark (20003) and the diagnosis pages (20008) from
// queues and decodes every request with its own protobuf runtime; the chat
// file server serves the pictures of a page; sqlite3 reads the local history.
#include "clientsocket/packctrl.h"
#include "clientsocket/rsasignature.h"
#include "datamgr/iminnerdatamgr.h"
#include "helpers/failurebox.h"
#include "im_msg.pb.h"
#include "imhttprequest/imhttprequest.h"
#include "immessagepage/textbrowser.h"
#include "immessagepage/textedit.h"
#include "immessagepage/texteditwidget.h"
#include "immsgmanager/immsghistory.h"
#include "immsgmanager/immsgmanager.h"
#include "msgbody/msgbodycodec.h"
#include "packetprocessor/packetprocessor.h"
#include "pythonpeer.h"
#include "chatpeerlink.h"
#include "heavypictures.h"
#include "outsidepicture.h"
#include "quotepeerprocess.h"
#include "resource/resourcehelper.h"
#include "threadpool/threadpool.h"
#include "vornuserdatamgr.h"
#include "vorncfg.h"

#include <google/protobuf/text_format.h>

#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QSignalSpy>
#include <QtTest>

using Imx::TextEditWidget;

namespace {

constexpr int kEventTimeoutMs = 10000;
constexpr int kQuietMs = 400;
constexpr quint64 kOwnUid = 880061;
constexpr quint64 kPeerUid = 770021;
constexpr quint64 kOtherUid = 770022;
constexpr int kEditionAdviser = 4;
constexpr qint64 kNewest = std::numeric_limits<qint64>::max();

QuoteProto::MsgData record(qint64 id, quint64 from, int type, const QString &value)
{
    MessageDef::MessageContent content;
    if (type == 13) {
        content.image.displayName = QStringLiteral("p");
        content.image.remoteUrl = value;
    } else {
        content.text = value;
    }
    std::string body;
    Imx::encodeMsgBody(content, type, &body);
    QuoteProto::MsgData data;
    data.set_svr_msg_type(0);
    data.set_cli_msg_type(type);
    data.set_msg(body);
    data.set_fromuid(from);
    data.set_svrmsgid(id);
    data.set_msgtime(1765000000 + unsigned(id % 10000));
    data.set_status(0);
    return data;
}

// Text messages of the peer, newest first as the server lists them.
QList<QuoteProto::MsgData> texts(const QList<qint64> &ids)
{
    QList<QuoteProto::MsgData> out;
    for (qint64 id : ids)
        out << record(id, kPeerUid, 11, QStringLiteral("m%1").arg(id));
    return out;
}

QJsonObject msgPage(quint64 requid, const QList<QuoteProto::MsgData> &records)
{
    QuoteProto::GetMsgResponse response;
    response.mutable_ret()->set_err_code(0);
    response.set_totalnum(unsigned(records.size()));
    auto *entry = response.add_msgdata();
    entry->set_requid(requid);
    for (const auto &r : records)
        *entry->add_detail_data() = r;
    std::string text;
    google::protobuf::TextFormat::PrintToString(response, &text);
    return QJsonObject{{"message", "QuoteProto.GetMsgResponse"}, {"text", QString::fromStdString(text)}};
}

QJsonObject zgPage(const QList<QuoteProto::MsgData> &records)
{
    QuoteProto::GetZG4CustomerResponse response;
    response.mutable_ret()->set_err_code(0);
    response.set_unread_count(0);
    for (const auto &r : records)
        *response.add_zg_msg() = r;
    std::string text;
    google::protobuf::TextFormat::PrintToString(response, &text);
    return QJsonObject{{"message", "QuoteProto.GetZG4CustomerResponse"}, {"text", QString::fromStdString(text)}};
}

QList<qint64> ids(const QVector<MsgData> &records)
{
    QList<qint64> out;
    for (const MsgData &r : records)
        out << r.svrmsgid;
    return out;
}

} // namespace

class tst_TextEditWidgetPaging : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void firstPageIsReversedStoredAndMarkedRead();
    void olderPageDropsItsNewestRecord();
    void pagesDeduplicatedById_data();
    void pagesDeduplicatedById();
    void pagesDrawnInMessageOrder();
    void newMessageIsNotHeldByAnOlderPage();
    void pictureHoldsNothingBack_data();
    void pictureHoldsNothingBack();
    void diagnosisPagesDropOnlyRepeatedIds_data();
    void diagnosisPagesDropOnlyRepeatedIds();
    void burstWalksDownToTheLastShownMessage_data();
    void burstWalksDownToTheLastShownMessage();
    void noticeWaitsForThePageOnItsWay();
    void pageOfAnotherPeerIsIgnored();
    void scrollingWithARequestOutstandingAsksNothing();
    void uncachedPictureIsDrawnAfterItsDownload();
    void heavyPictureIsRefusedAtOnce_data();
    void heavyPictureIsRefusedAtOnce();
    void readMarkRefusedShowsTheBox();
    void locatedViewPagesOlderThenNewest();
    void pageErrorShowsTheBox();
    void failedTextStaysAtItsTime();
    void destroyedWidgetLeavesNoRequest();

private:
    void queue(int cmd, const QJsonArray &replies)
    {
        QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "queue"}, {"cmd", cmd}, {"replies", replies}},
                                       kEventTimeoutMs));
    }
    // What the peer has received of `cmd` since the test began, as it is now:
    // a test waits for the condition it means, not for a count of frames
    // that some other request could reach first.
    template<class Request>
    QList<Request> received(int cmd) const;
    QList<QuoteProto::GetMsgRequestData> pageRequests() const;
    QList<qint64> markIds() const
    {
        QList<qint64> out;
        for (const auto &mark : received<QuoteProto::SetMsgReadStatusRequest>(20003))
            out << qint64(mark.msgid());
        return out;
    }
    // The same, as text for a comparison that shows each one when it fails.
    QString marksSent() const
    {
        QStringList out;
        for (qint64 id : markIds())
            out << QString::number(id);
        return out.join(QLatin1Char(' '));
    }
    qint64 lastMark() const
    {
        const QList<qint64> marks = markIds();
        return marks.isEmpty() ? 0 : marks.last();
    }
    QString sqlite(const QString &sql);
    void open(int role = 0)
    {
        m_widget->setRole(role);
        m_widget->setUserId(qint64(kPeerUid));
        m_widget->afterDeactive();
        m_widget->afterActive();
    }
    void scrollToTop()
    {
        QScrollBar *bar = m_widget->textBrowser()->verticalScrollBar();
        bar->setValue(bar->minimum());
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
    }
    QString shownText() const { return m_widget->textBrowser()->toPlainText(); }
    // Downloads wait for the release file while `held`.
    void holdDownloads(bool held)
    {
        const QString release = m_served + QStringLiteral("/release");
        if (held) {
            QFile::remove(release);
        } else {
            QFile gate(release);
            QVERIFY(gate.open(QIODevice::WriteOnly));
        }
        IMHttpRequest::instance()->setAddress(
            QStringLiteral("http://127.0.0.1:%1/up/ok").arg(m_filePort),
            QStringLiteral("http://127.0.0.1:%1/down/%2").arg(m_filePort).arg(held ? "gate_ok" : "ok"));
    }

    QTemporaryDir m_dir;
    QString m_served;
    QuotePeerProcess *m_peer = nullptr;
    PacketProcessor *m_processor = nullptr;
    QProcess m_fileServer;
    quint16 m_filePort = 0;
    TextEditWidget *m_widget = nullptr;
    QStringList m_boxes;
    QMap<int, int> m_before;
};

void tst_TextEditWidgetPaging::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_served = m_dir.filePath(QStringLiteral("served"));
    QVERIFY(QDir().mkpath(m_served));
    QImage picture(80, 60, QImage::Format_RGB32);
    picture.fill(Qt::darkMagenta);
    QVERIFY(picture.save(m_served + QStringLiteral("/p1.png")));
    VornUserDataMgr::getInstance()->setBaseDir(m_dir.filePath(QStringLiteral("base")));
    VornUserDataMgr::getInstance()->setCurrentUserId(QString::number(kOwnUid));
    ThreadPool::GetInstance()->Init(2);
    Imx::ImInnerDataMgr::instance()->getResourceHelper()->init();
    m_filePort = ChatPeerLink::startFileServer(m_fileServer, m_served);
    QVERIFY(m_filePort != 0);

    IMMsgHistory::setWarningHandler([](const QString &, const QString &) {});
    IMMsgHistory::instance()->setCachePath(m_dir.filePath(QStringLiteral("user")));
    QVERIFY(IMMsgHistory::instance()->initDB());

    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    const QList<QPair<int, const char *>> decoded = {{20002, "QuoteProto.GetMsgRequest"},
                                                     {20003, "QuoteProto.SetMsgReadStatusRequest"},
                                                     {20008, "QuoteProto.GetZG4CustomerRequest"}};
    for (const auto &d : decoded)
        QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "decode"}, {"cmd", d.first}, {"request", d.second}},
                                       kEventTimeoutMs));
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "reply"}, {"cmd", 20003},
                    {"reply", QJsonObject{{"message", "QuoteProto.SetMsgReadStatusResponse"}, {"text", "ret { err_code: 0 }"}}}},
        kEventTimeoutMs));
    QVERIFY(ChatPeerLink::connectAndLogIn(m_peer, m_processor, kOwnUid, 3 * kEventTimeoutMs));

    Imx::InnerCustomer peer;
    peer.customer.userinfo.uid = kPeerUid;
    ChatPeerLink::setContacts({peer});
    Imx::FailureBox::setTestHook([this](const QString &title, const QString &text) {
        m_boxes << title + QLatin1Char('|') + text;
    });
    Vorncfg::getInstance()->setClientVersionType(kEditionAdviser);
}

void tst_TextEditWidgetPaging::cleanupTestCase()
{
    Imx::FailureBox::setTestHook({});
    delete m_processor;
    delete m_peer;
    PythonPeer::stop(m_fileServer);
}

void tst_TextEditWidgetPaging::init()
{
    m_boxes.clear();
    m_widget = new TextEditWidget(nullptr, QStringLiteral("chat"));
    m_widget->resize(600, 700);
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget));
    for (int cmd : {20002, 20003, 20008})
        m_before[cmd] = m_peer->frames(-1, cmd).size();
}

void tst_TextEditWidgetPaging::cleanup()
{
    if (m_widget)
        m_widget->afterDeactive();
    delete m_widget;
    m_widget = nullptr;
    // Nothing queued by one test may answer the next one.
    for (int cmd : {20001, 20002, 20008})
        queue(cmd, QJsonArray());
}

template<class Request>
QList<Request> tst_TextEditWidgetPaging::received(int cmd) const
{
    const QList<QJsonObject> frames = m_peer->frames(-1, cmd);
    QList<Request> out;
    for (int i = m_before.value(cmd); i < frames.size(); ++i) {
        Request request;
        google::protobuf::TextFormat::ParseFromString(frames.at(i).value("text").toString().toStdString(), &request);
        out << request;
    }
    return out;
}

QList<QuoteProto::GetMsgRequestData> tst_TextEditWidgetPaging::pageRequests() const
{
    QList<QuoteProto::GetMsgRequestData> out;
    for (const auto &request : received<QuoteProto::GetMsgRequest>(20002))
        out << (request.requests_size() == 1 ? request.requests(0) : QuoteProto::GetMsgRequestData());
    return out;
}

QString tst_TextEditWidgetPaging::sqlite(const QString &sql)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), m_dir.filePath(QStringLiteral("user/history/chat.db")), sql});
    if (!process.waitForFinished(kEventTimeoutMs))
        return QStringLiteral("sqlite3 did not finish");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void tst_TextEditWidgetPaging::firstPageIsReversedStoredAndMarkedRead()
{
    queue(20002, {msgPage(kPeerUid, texts({1003, 1002, 1001}))});
    QSignalSpy reset(m_widget, &TextEditWidget::signalsResetUnRead);
    QSignalSpy got(m_widget, &TextEditWidget::signalGetMessageSucess);
    open();
    QTRY_COMPARE_WITH_TIMEOUT(ids(m_widget->shownRecords()), (QList<qint64>{1001, 1002, 1003}), kEventTimeoutMs);
    // Answered, so received.
    const auto page = pageRequests();
    QCOMPARE(page.size(), 1);
    QCOMPARE(page.first().requid(), kPeerUid);
    QCOMPARE(qint64(page.first().start()), kNewest);
    QCOMPARE(qint64(page.first().end()), qint64(0));
    QVERIFY(!page.first().has_count());

    const QString shown = shownText();
    QVERIFY(shown.indexOf(QStringLiteral("m1001")) < shown.indexOf(QStringLiteral("m1002")));
    QVERIFY(shown.indexOf(QStringLiteral("m1002")) < shown.indexOf(QStringLiteral("m1003")));
    QCOMPARE(got.size(), 1);
    QCOMPARE(sqlite(QStringLiteral("SELECT group_concat(svrmsgid) FROM history_table WHERE fromId = %1").arg(kPeerUid)),
             QStringLiteral("1001,1002,1003"));

    // The read mark names the newest shown message; its success is passed on.
    // Once it is answered, every mark sent so far has reached the peer.
    QTRY_COMPARE_WITH_TIMEOUT(reset.size(), 1, kEventTimeoutMs);
    const auto marks = received<QuoteProto::SetMsgReadStatusRequest>(20003);
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks.first().targetuid(), kPeerUid);
    QCOMPARE(qint64(marks.first().msgid()), qint64(1003));
    QCOMPARE(marks.first().device(), 4);
    QCOMPARE(marks.first().type(), 0);
    QCOMPARE(reset.first().at(0).toULongLong(), kPeerUid);
    QCOMPARE(reset.first().at(1).toInt(), 0);

    // A new message announced: only what is newer than the newest shown.
    queue(20002, {msgPage(kPeerUid, texts({1004}))});
    MsgNotice notice;
    notice.fromuid = kPeerUid;
    m_widget->onMsgNotice(notice);
    QTRY_COMPARE_WITH_TIMEOUT(ids(m_widget->shownRecords()), (QList<qint64>{1001, 1002, 1003, 1004}), kEventTimeoutMs);
    const auto again = pageRequests();
    QCOMPARE(again.size(), 2);
    QCOMPARE(qint64(again.last().start()), kNewest);
    QCOMPARE(qint64(again.last().end()), qint64(1003));
}

void tst_TextEditWidgetPaging::olderPageDropsItsNewestRecord()
{
    queue(20002, {msgPage(kPeerUid, texts({2003, 2002})), msgPage(kPeerUid, texts({2002, 2001, 2000}))});
    open();
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->shownRecords().size(), 2, kEventTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->historyRequestId(), TextEditWidget::kNoRequest, kEventTimeoutMs);
    const int scroll = m_widget->textBrowser()->verticalScrollBar()->value();
    scrollToTop();
    QTRY_COMPARE_WITH_TIMEOUT(ids(m_widget->shownRecords()), (QList<qint64>{2000, 2001, 2002, 2003}), kEventTimeoutMs);
    const auto page = pageRequests();
    QCOMPARE(page.size(), 2);
    QCOMPARE(qint64(page.last().start()), qint64(2002));
    QCOMPARE(qint64(page.last().end()), qint64(0));
    // Drawn once each, oldest at the top.
    const QString shown = shownText();
    QCOMPARE(shown.count(QStringLiteral("m2002")), 1);
    QVERIFY(shown.indexOf(QStringLiteral("m2000")) < shown.indexOf(QStringLiteral("m2001")));
    QVERIFY(shown.indexOf(QStringLiteral("m2001")) < shown.indexOf(QStringLiteral("m2002")));
    Q_UNUSED(scroll)
}

void tst_TextEditWidgetPaging::pagesDeduplicatedById_data()
{
    QTest::addColumn<QList<qint64>>("first");
    QTest::addColumn<QList<qint64>>("second");
    QTest::addColumn<bool>("older");
    QTest::addColumn<QList<qint64>>("shown");
    QTest::newRow("older page repeats its boundary")
        << QList<qint64>{2103, 2102} << QList<qint64>{2102, 2101, 2100} << true
        << QList<qint64>{2100, 2101, 2102, 2103};
    QTest::newRow("older page leaves its boundary out")
        << QList<qint64>{2203, 2202} << QList<qint64>{2201, 2200} << true << QList<qint64>{2200, 2201, 2202, 2203};
    QTest::newRow("newer page repeats the newest shown")
        << QList<qint64>{2303, 2302} << QList<qint64>{2304, 2303} << false << QList<qint64>{2302, 2303, 2304};
    QTest::newRow("a page repeats a message of its own")
        << QList<qint64>{2403, 2402} << QList<qint64>{2401, 2401, 2400} << true
        << QList<qint64>{2400, 2401, 2402, 2403};
}

// Each message once, in order, however the server draws a page's bounds.
void tst_TextEditWidgetPaging::pagesDeduplicatedById()
{
    QFETCH(QList<qint64>, first);
    QFETCH(QList<qint64>, second);
    QFETCH(bool, older);
    QFETCH(QList<qint64>, shown);
    queue(20002, {msgPage(kPeerUid, texts(first)), msgPage(kPeerUid, texts(second))});
    open();
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->shownRecords().size(), first.size(), kEventTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->historyRequestId(), TextEditWidget::kNoRequest, kEventTimeoutMs);
    if (older)
        scrollToTop();
    else
        m_widget->onMsgNotice(MsgNotice());
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->frames(-1, 20002).size(), m_before.value(20002) + 2, kEventTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->historyRequestId(), TextEditWidget::kNoRequest, kEventTimeoutMs);
    QCOMPARE(ids(m_widget->shownRecords()), shown);
    QCOMPARE(m_widget->shownMessages().keys(), shown);
    const QString text = shownText();
    int last = -1;
    for (qint64 id : shown) {
        const QString word = QStringLiteral("m%1").arg(id);
        QCOMPARE(text.count(word), 1);
        QVERIFY2(text.indexOf(word) > last, qPrintable(word));
        last = text.indexOf(word);
    }
}

// Two older pages, the first with a picture download that ends only after
// the second page arrived: both are drawn at once, the picture's place
// waits for it, and top to bottom the view reads oldest to newest.
void tst_TextEditWidgetPaging::pagesDrawnInMessageOrder()
{
    const QString release = m_served + QStringLiteral("/release");
    QFile::remove(release);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkYellow);
    QVERIFY(picture.save(m_served + QStringLiteral("/p3301.png")));
    IMHttpRequest::instance()->setAddress(QStringLiteral("http://127.0.0.1:%1/up/ok").arg(m_filePort),
                                          QStringLiteral("http://127.0.0.1:%1/down/gate_ok").arg(m_filePort));
    // Each older page repeats the message it starts from, as servers do.
    queue(20002, {msgPage(kPeerUid, texts({3303, 3302})),
                  msgPage(kPeerUid, {record(3302, kPeerUid, 11, QStringLiteral("m3302")),
                                     record(3301, kPeerUid, 13, QStringLiteral("/data/files/p3301.png")),
                                     record(3300, kPeerUid, 11, QStringLiteral("m3300"))}),
                  msgPage(kPeerUid, texts({3300, 3299, 3298}))});
    open();
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->shownRecords().size(), 2, kEventTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->historyRequestId(), TextEditWidget::kNoRequest, kEventTimeoutMs);
    scrollToTop();
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->shownRecords().size(), 4, kEventTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->historyRequestId(), TextEditWidget::kNoRequest, kEventTimeoutMs);
    scrollToTop();
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->shownRecords().size(), 6, kEventTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->historyRequestId(), TextEditWidget::kNoRequest, kEventTimeoutMs);
    QVERIFY(m_widget->textBrowser()->bodyFrame(3301));
    QVERIFY(shownText().contains(Imx::TextBrowser::pictureWaitingText()));
    QVERIFY(shownText().contains(QStringLiteral("m3298")));

    QFile gate(release);
    QVERIFY(gate.open(QIODevice::WriteOnly));
    gate.close();
    QTRY_VERIFY_WITH_TIMEOUT(!shownText().contains(Imx::TextBrowser::pictureWaitingText()), kEventTimeoutMs);
    QVERIFY(!shownText().contains(Imx::TextBrowser::pictureFailedText()));
    IMHttpRequest::instance()->setAddress(QStringLiteral("http://127.0.0.1:%1/up/ok").arg(m_filePort),
                                          QStringLiteral("http://127.0.0.1:%1/down/ok").arg(m_filePort));
    QFile::remove(release);

    QTextDocument *document = m_widget->textBrowser()->document();
    auto at = [&](qint64 id) {
        if (id == 3301)
            return m_widget->textBrowser()->bodyFrame(id)->firstPosition();
        return document->find(QStringLiteral("m%1").arg(id)).position();
    };
    const QList<qint64> order{3298, 3299, 3300, 3301, 3302, 3303};
    for (int i = 1; i < order.size(); ++i) {
        QVERIFY2(at(order.at(i - 1)) >= 0 && at(order.at(i - 1)) < at(order.at(i)),
                 qPrintable(QStringLiteral("%1 before %2").arg(order.at(i - 1)).arg(order.at(i))));
    }
    QCOMPARE(ids(m_widget->shownRecords()), order);
}

// An older page's picture is still coming while the peer writes: the new
// message is drawn at once, marked read, below the older page, whose
// picture fills in when it comes.
void tst_TextEditWidgetPaging::newMessageIsNotHeldByAnOlderPage()
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(m_served + QStringLiteral("/p3501.png")));
    holdDownloads(true);
    queue(20002, {msgPage(kPeerUid, texts({3503, 3502})),
                  msgPage(kPeerUid, {record(3502, kPeerUid, 11, QStringLiteral("m3502")),
                                     record(3501, kPeerUid, 13, QStringLiteral("/data/files/p3501.png")),
                                     record(3500, kPeerUid, 11, QStringLiteral("m3500"))}),
                  msgPage(kPeerUid, texts({3504}))});
    open();
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->shownRecords().size(), 2, kEventTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->historyRequestId(), TextEditWidget::kNoRequest, kEventTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(lastMark(), qint64(3503), kEventTimeoutMs);
    scrollToTop();
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->shownRecords().size(), 4, kEventTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->historyRequestId(), TextEditWidget::kNoRequest, kEventTimeoutMs);

    // The older page's picture is held by the file server far beyond the
    // wait below: the new message shows while the picture still waits.
    m_widget->onMsgNotice(MsgNotice());
    QTRY_VERIFY_WITH_TIMEOUT(shownText().contains(QStringLiteral("m3504")), kEventTimeoutMs);
    QVERIFY(m_widget->textBrowser()->bodyFrame(3501));
    QVERIFY(shownText().contains(QStringLiteral("m3500")));
    QVERIFY(shownText().contains(Imx::TextBrowser::pictureWaitingText()));
    // Read as soon as it is on screen, up to the new message; the older page
    // drawn on top moved nothing the user sees newest, so it marked nothing.
    QTRY_COMPARE_WITH_TIMEOUT(lastMark(), qint64(3504), kEventTimeoutMs);
    QCOMPARE(marksSent(), QStringLiteral("3503 3504"));

    holdDownloads(false);
    QTRY_VERIFY_WITH_TIMEOUT(!shownText().contains(Imx::TextBrowser::pictureWaitingText()), kEventTimeoutMs);
    QTextDocument *document = m_widget->textBrowser()->document();
    auto at = [&](qint64 id) {
        if (id == 3501)
            return m_widget->textBrowser()->bodyFrame(id)->firstPosition();
        return document->find(QStringLiteral("m%1").arg(id)).position();
    };
    const QList<qint64> order{3500, 3501, 3502, 3503, 3504};
    for (int i = 1; i < order.size(); ++i) {
        QVERIFY2(at(order.at(i - 1)) >= 0 && at(order.at(i - 1)) < at(order.at(i)),
                 qPrintable(QStringLiteral("%1 before %2").arg(order.at(i - 1)).arg(order.at(i))));
    }
    // The picture filling in moves nothing either.
    QTest::qWait(kQuietMs);
    QCOMPARE(marksSent(), QStringLiteral("3503 3504"));
    QFile::remove(m_served + QStringLiteral("/release"));
}

void tst_TextEditWidgetPaging::pictureHoldsNothingBack_data()
{
    QTest::addColumn<bool>("served");
    QTest::newRow("picture comes") << true;
    QTest::newRow("picture not on the server") << false;
}

// The newest page holds a picture still downloading and the peer's text
// after it: both are drawn at once in their order and read; a reply typed
// meanwhile goes below them; the picture fills its place when it comes, or
// the place says it failed.
void tst_TextEditWidgetPaging::pictureHoldsNothingBack()
{
    QFETCH(bool, served);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    // A name of its own per row: a fetched picture is cached by its name.
    const QString name = served ? QStringLiteral("p3602.png") : QStringLiteral("p3602-gone.png");
    const QString file = m_served + QLatin1Char('/') + name;
    QFile::remove(file);
    if (served)
        QVERIFY(picture.save(file));
    holdDownloads(true);
    QSignalSpy reset(m_widget, &TextEditWidget::signalsResetUnRead);
    queue(20002, {msgPage(kPeerUid, {record(3603, kPeerUid, 11, QStringLiteral("m3603")),
                                     record(3602, kPeerUid, 13, QStringLiteral("/data/files/") + name),
                                     record(3601, kPeerUid, 11, QStringLiteral("m3601"))})});
    queue(20001, {QJsonObject{{"message", "QuoteProto.ProcessMsgResponse"},
                              {"text", QStringLiteral("ret { err_code: 0 } msg_response { svrmsgid: 3604 "
                                                      "msgtime: 1765003604 touid: %1 }").arg(kPeerUid)}}});
    open();
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->shownRecords().size(), 3, kEventTimeoutMs);
    QVERIFY(shownText().contains(QStringLiteral("m3603")));
    QVERIFY(shownText().contains(Imx::TextBrowser::pictureWaitingText()));
    QVERIFY(m_widget->textBrowser()->bodyFrame(3602));
    // Answered, so every mark sent so far has reached the peer.
    QTRY_COMPARE_WITH_TIMEOUT(reset.size(), 1, kEventTimeoutMs);
    QCOMPARE(marksSent(), QStringLiteral("3603"));

    QTest::keyClicks(m_widget->inputEdit(), QStringLiteral("reply"));
    QTest::keyClick(m_widget->inputEdit(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(m_widget->shownMessages().contains(3604), kEventTimeoutMs);

    QTextDocument *document = m_widget->textBrowser()->document();
    auto at = [&](const QString &what) { return document->find(what).position(); };
    const int pictureAt = m_widget->textBrowser()->bodyFrame(3602)->firstPosition();
    QVERIFY(at(QStringLiteral("m3601")) < pictureAt);
    QVERIFY(pictureAt < at(QStringLiteral("m3603")));
    QVERIFY(at(QStringLiteral("m3603")) < at(QStringLiteral("reply")));

    holdDownloads(false);
    QTRY_VERIFY_WITH_TIMEOUT(!shownText().contains(Imx::TextBrowser::pictureWaitingText()), kEventTimeoutMs);
    QCOMPARE(shownText().contains(Imx::TextBrowser::pictureFailedText()), !served);
    // Filled in its own place: still between the two texts.
    QTextFrame *frame = m_widget->textBrowser()->bodyFrame(3602);
    QVERIFY(frame);
    QVERIFY(at(QStringLiteral("m3601")) < frame->firstPosition());
    QVERIFY(frame->lastPosition() < at(QStringLiteral("m3603")));
    bool hasPicture = false;
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        for (auto part = it.currentBlock().begin(); !part.atEnd(); ++part)
            hasPicture = hasPicture || part.fragment().charFormat().isImageFormat();
    }
    QCOMPARE(hasPicture, served);
    QCOMPARE(m_widget->shownMessages().value(3602).content.image.localUrl.isEmpty(), !served);
    QFile::remove(m_served + QStringLiteral("/release"));
}

void tst_TextEditWidgetPaging::diagnosisPagesDropOnlyRepeatedIds_data()
{
    QTest::addColumn<QList<qint64>>("older");
    QTest::addColumn<QList<qint64>>("shown");
    QTest::newRow("repeats the oldest shown") << QList<qint64>{3001, 3000} << QList<qint64>{3000, 3001, 3002};
    QTest::newRow("no repeat, all kept") << QList<qint64>{2999, 2998} << QList<qint64>{2998, 2999, 3001, 3002};
}

void tst_TextEditWidgetPaging::diagnosisPagesDropOnlyRepeatedIds()
{
    QFETCH(QList<qint64>, older);
    QFETCH(QList<qint64>, shown);
    queue(20008, {zgPage(texts({3002, 3001})), zgPage(texts(older))});
    open(1);
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->shownRecords().size(), 2, kEventTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->historyRequestId(), TextEditWidget::kNoRequest, kEventTimeoutMs);
    scrollToTop();
    QTRY_COMPARE_WITH_TIMEOUT(ids(m_widget->shownRecords()), shown, kEventTimeoutMs);
    // Both answered, so both received.
    const auto asked = received<QuoteProto::GetZG4CustomerRequest>(20008);
    QCOMPARE(asked.size(), 2);
    QCOMPARE(qint64(asked.first().start()), kNewest);
    QCOMPARE(qint64(asked.last().start()), qint64(3001));
    QCOMPARE(qint64(asked.last().end()), qint64(0));
    // Diagnosis pages stay out of the local history; the read mark says so.
    QCOMPARE(sqlite(QStringLiteral("SELECT count(*) FROM history_table WHERE svrmsgid BETWEEN 2990 AND 3010")),
             QStringLiteral("0"));
    QTRY_COMPARE_WITH_TIMEOUT(received<QuoteProto::SetMsgReadStatusRequest>(20003).size(), 1, kEventTimeoutMs);
    QCOMPARE(received<QuoteProto::SetMsgReadStatusRequest>(20003).first().type(), 1);
}

void tst_TextEditWidgetPaging::burstWalksDownToTheLastShownMessage_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("beyondTheWalk");
    QTest::newRow("45 in three pages") << 45 << false;
    QTest::newRow("exactly one full page") << 20 << false;
    QTest::newRow("230: ten pages, then the more line") << 230 << true;
}

// A burst of count messages came while the page was on its way: the newest
// page is full and does not reach the last shown message, so the pages in
// between are asked for, down to it; past the walk's limit a more line
// stands for the rest and a click on it loads them. Every message drawn and
// stored once, in order.
void tst_TextEditWidgetPaging::burstWalksDownToTheLastShownMessage()
{
    QFETCH(int, count);
    QFETCH(bool, beyondTheWalk);
    const qint64 floor = 6000;
    // The server's pages of 20 from the newest down, not repeating their start.
    QJsonArray pages{msgPage(kPeerUid, texts({floor}))};
    QList<qint64> oldest;
    for (qint64 top = floor + count; top > floor; top -= TextEditWidget::kServerPageSize) {
        QList<qint64> page;
        for (qint64 id = top; id > floor && id > top - TextEditWidget::kServerPageSize; --id)
            page << id;
        pages.append(msgPage(kPeerUid, texts(page)));
        oldest << page.last();
    }
    // A full last page is followed by an empty one: nothing is left.
    if (count % TextEditWidget::kServerPageSize == 0)
        pages.append(msgPage(kPeerUid, {}));
    queue(20002, pages);
    open();
    QTRY_COMPARE_WITH_TIMEOUT(ids(m_widget->shownRecords()), QList<qint64>{floor}, kEventTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->historyRequestId(), TextEditWidget::kNoRequest, kEventTimeoutMs);
    m_widget->onMsgNotice(MsgNotice());
    const int walked = beyondTheWalk ? TextEditWidget::kMaxBurstPages : pages.size() - 1;
    QTRY_COMPARE_WITH_TIMEOUT(pageRequests().size(), 1 + walked, kEventTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->historyRequestId(), TextEditWidget::kNoRequest, kEventTimeoutMs);
    Imx::TextBrowser *browser = m_widget->textBrowser();
    if (beyondTheWalk) {
        const qint64 above = oldest.at(TextEditWidget::kMaxBurstPages - 1);
        QVERIFY(browser->hasMoreLine(above));
        QVERIFY(shownText().contains(Imx::TextBrowser::moreMessagesText()));
        QVERIFY(!shownText().contains(QStringLiteral("m%1").arg(above - 1)));
        emit browser->signalMoreClicked(above);
        QTRY_COMPARE_WITH_TIMEOUT(pageRequests().size(), int(pages.size()), kEventTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_widget->historyRequestId(), TextEditWidget::kNoRequest, kEventTimeoutMs);
        QVERIFY(!browser->hasMoreLine(above));
        QVERIFY(!shownText().contains(Imx::TextBrowser::moreMessagesText()));
    }
    // Each page after the newest starts at the oldest message of the one
    // before it and ends at the last message shown before the burst.
    const QList<QuoteProto::GetMsgRequestData> asked = pageRequests().mid(1);
    QCOMPARE(qint64(asked.first().start()), kNewest);
    for (int i = 1; i < asked.size(); ++i) {
        QCOMPARE(qint64(asked.at(i).start()), oldest.at(i - 1));
        QCOMPARE(qint64(asked.at(i).end()), floor);
    }
    QList<qint64> all;
    for (qint64 id = floor; id <= floor + count; ++id)
        all << id;
    QCOMPARE(ids(m_widget->shownRecords()), all);
    const QString text = shownText();
    int last = -1;
    for (qint64 id : all) {
        const QString word = QStringLiteral("m%1").arg(id);
        QCOMPARE(text.count(word + QLatin1Char('\n')) + (text.endsWith(word) ? 1 : 0), 1);
        QVERIFY2(text.indexOf(word) > last, qPrintable(word));
        last = text.indexOf(word);
    }
    QTRY_COMPARE_WITH_TIMEOUT(sqlite(QStringLiteral("SELECT count(*) FROM history_table WHERE svrmsgid > %1 AND svrmsgid <= %2")
                                         .arg(floor).arg(floor + count)),
                              QString::number(count), kEventTimeoutMs);
}

// A notice while the newest page is on its way does not give that page
// up: it is drawn, and the newer page is asked for after it.
void tst_TextEditWidgetPaging::noticeWaitsForThePageOnItsWay()
{
    queue(20002, {msgPage(kPeerUid, texts({6100})), msgPage(kPeerUid, texts({6102, 6101})),
                  msgPage(kPeerUid, texts({6103}))});
    open();
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->historyRequestId(), TextEditWidget::kNoRequest, kEventTimeoutMs);
    m_widget->onMsgNotice(MsgNotice());
    const unsigned int onItsWay = m_widget->historyRequestId();
    QVERIFY(onItsWay != TextEditWidget::kNoRequest);
    m_widget->onMsgNotice(MsgNotice());
    m_widget->onMsgNotice(MsgNotice());
    QCOMPARE(m_widget->historyRequestId(), onItsWay);
    QTRY_COMPARE_WITH_TIMEOUT(ids(m_widget->shownRecords()), (QList<qint64>{6100, 6101, 6102, 6103}), kEventTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->historyRequestId(), TextEditWidget::kNoRequest, kEventTimeoutMs);
    const QList<QuoteProto::GetMsgRequestData> asked = pageRequests();
    QCOMPARE(asked.size(), 3);
    QCOMPARE(qint64(asked.at(2).end()), qint64(6102));
}

void tst_TextEditWidgetPaging::pageOfAnotherPeerIsIgnored()
{
    QSignalSpy reset(m_widget, &TextEditWidget::signalsResetUnRead);
    queue(20002, {msgPage(kOtherUid, texts({4002, 4001}))});
    open();
    QTRY_COMPARE_WITH_TIMEOUT(pageRequests().size(), 1, kEventTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->historyRequestId(), TextEditWidget::kNoRequest, kEventTimeoutMs);
    QTest::qWait(kQuietMs);
    QVERIFY(m_widget->shownRecords().isEmpty());
    QVERIFY(!shownText().contains(QStringLiteral("m400")));
    QCOMPARE(sqlite(QStringLiteral("SELECT count(*) FROM history_table WHERE svrmsgid IN (4001, 4002)")),
             QStringLiteral("0"));
    QCOMPARE(m_peer->frames(-1, 20003).size(), m_before.value(20003));
    QVERIFY(reset.isEmpty());
}

void tst_TextEditWidgetPaging::destroyedWidgetLeavesNoRequest()
{
    // A page that never comes would otherwise end in a time-out reported to
    // the widget after it is gone.
    open();
    const unsigned int id = m_widget->historyRequestId();
    QVERIFY(id != TextEditWidget::kNoRequest);
    QVERIFY(IMMsgManager::instance()->isPendingForTest(id));
    delete m_widget;
    m_widget = nullptr;
    QVERIFY(!IMMsgManager::instance()->isPendingForTest(id));
}

void tst_TextEditWidgetPaging::scrollingWithARequestOutstandingAsksNothing()
{
    // Nothing queued: the first page stays unanswered.
    open();
    QTRY_COMPARE_WITH_TIMEOUT(pageRequests().size(), 1, kEventTimeoutMs);
    QVERIFY(m_widget->historyRequestId() != TextEditWidget::kNoRequest);
    scrollToTop();
    scrollToTop();
    QTest::qWait(kQuietMs);
    QCOMPARE(m_peer->frames(-1, 20002).size(), m_before.value(20002) + 1);
}

void tst_TextEditWidgetPaging::uncachedPictureIsDrawnAfterItsDownload()
{
    const QString cachedLocal = m_dir.filePath(QStringLiteral("cached.png"));
    QImage cached(30, 30, QImage::Format_RGB32);
    cached.fill(Qt::green);
    QVERIFY(cached.save(cachedLocal));
    const QString cachedRemote = QStringLiteral("/data/files/cached.png");
    Imx::ImInnerDataMgr::instance()->setImgCache(cachedRemote, cachedLocal);

    m_fileServer.readAllStandardOutput();
    queue(20002, {msgPage(kPeerUid, {record(5002, kPeerUid, 13, QStringLiteral("/data/files/p1.png")),
                                     record(5001, kPeerUid, 13, cachedRemote)})});
    open();
    QTRY_VERIFY_WITH_TIMEOUT(!m_widget->shownMessages().value(5002).content.image.localUrl.isEmpty(), kEventTimeoutMs);
    QVERIFY(m_widget->textBrowser()->bodyFrame(5002));
    QVERIFY(m_widget->textBrowser()->bodyFrame(5001));
    QTRY_VERIFY_WITH_TIMEOUT(!shownText().contains(Imx::TextBrowser::pictureWaitingText()), kEventTimeoutMs);
    const QByteArray served = m_fileServer.readAllStandardOutput();
    QCOMPARE(served.count("REC "), 1);
    QString local;
    QVERIFY(Imx::ImInnerDataMgr::instance()->getImgCache(QStringLiteral("/data/files/p1.png"), local));
    QCOMPARE(QImage(local).size(), QSize(80, 60));
    QCOMPARE(m_widget->shownMessages().value(5002).content.image.localUrl, local);
    QCOMPARE(sqlite(QStringLiteral("SELECT localUrl FROM history_table WHERE svrmsgid = 5002")), local);
}

void tst_TextEditWidgetPaging::heavyPictureIsRefusedAtOnce_data()
{
    QTest::addColumn<QString>("kind");
    // Files of at most 1 MB, whose download costs little beside them; the
    // larger ones are read in tst_hugepictures.
    QTest::newRow("JPEG of 50,000 comments") << "jpeg-comments";
    QTest::newRow("PNG of 100 zTXt chunks") << "png-ztxt-100";
    QTest::newRow("JPEG with 1 MB of fill bytes") << "jpeg-fill-1mb";
    QTest::newRow("GIF of 500,000 sub-blocks") << "gif-blocks-500k";
    QTest::newRow("sequential CMYK JPEG 7000 x 7000 in 4 scans") << "jpeg-cmyk-scans";
}

// A picture of the conversation whose file makes its decoder work once per
// marker segment, chunk or sub-block, or hold the whole picture, comes from
// the file server after an ordinary one of 400 x 300 in as long a file: it
// is shown as too large, the GUI thread is held no more than 0.2 s of its
// CPU time at once, and from its release to its arrival the process's peak
// grows no more than it did for the ordinary one, within room for a few of
// that one's pictures. The picture is read on a worker while the turns of
// this thread go on, so the peak is taken over the whole stretch, every
// thread's work in it: how a busy machine spreads that work over the turns
// does not move it.
void tst_TextEditWidgetPaging::heavyPictureIsRefusedAtOnce()
{
    QFETCH(QString, kind);
    constexpr qint64 kHeldMostMs = 200;
    const QString heavy = HeavyPictures::make(m_served, kind);
    QVERIFY2(!heavy.isEmpty(), qPrintable(kind));
    // As long a file, so that its download costs the same; a name of its
    // own per row, as a fetched picture is cached by its name.
    const QString ordinary = m_served + QStringLiteral("/ordinary-%1.png").arg(kind);
    QVERIFY(HeavyPictures::ordinaryPngOfBytes(ordinary, QFileInfo(heavy).size()));
    const auto removeServed = qScopeGuard([&] {
        QFile::remove(heavy);
        QFile::remove(ordinary);
        QFile::remove(m_served + QStringLiteral("/release"));
    });
    queue(20002, {msgPage(kPeerUid, {record(3701, kPeerUid, 13, "/data/files/" + QFileInfo(ordinary).fileName())}),
                  msgPage(kPeerUid, {record(3702, kPeerUid, 13, "/data/files/" + QFileInfo(heavy).fileName())})});
    Imx::TextBrowser *browser = m_widget->textBrowser();
    const auto waiting = [&](qint64 id) {
        return browser->bodyFrame(id) && shownText().contains(Imx::TextBrowser::pictureWaitingText());
    };
    const auto shown = [&](qint64 id) {
        QTextFrame *frame = browser->bodyFrame(id);
        for (auto it = frame ? frame->begin() : QTextFrame::iterator(); frame && !it.atEnd(); ++it) {
            for (auto part = it.currentBlock().begin(); !part.atEnd(); ++part) {
                const QTextCharFormat format = part.fragment().charFormat();
                if (format.isImageFormat())
                    return browser->document()
                        ->resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()))
                        .value<QImage>();
            }
        }
        return QImage();
    };
    // Lets the waiting picture come: the longest one turn of the GUI
    // thread's event loop takes meanwhile (the download's turns included),
    // and what the turn that draws the picture adds to the peak.
    struct Arrival
    {
        qint64 heldMs = -1;
        qint64 growthKiB = -1;
    };
    const auto arrive = [&] {
        const auto pending = [&] { return shownText().contains(Imx::TextBrowser::pictureWaitingText()); };
        PictureCost::Stretches stretches(pending);
        holdDownloads(false);
        const bool came = QTest::qWaitFor([&] { return !pending(); }, kEventTimeoutMs);
        Arrival arrival;
        arrival.heldMs = stretches.longestCpuMs();
        // The download's pieces and the reading on the worker, both
        // pictures' files as long.
        arrival.growthKiB = stretches.windowGrowthKiB();
        holdDownloads(true);
        return came ? arrival : Arrival();
    };

    holdDownloads(true);
    open();
    QTRY_VERIFY_WITH_TIMEOUT(waiting(3701), kEventTimeoutMs);
    const Arrival first = arrive();
    QVERIFY2(first.heldMs >= 0, "no thread CPU clock, or the picture did not come");
    QVERIFY(!shown(3701).isNull());
    QVERIFY(shown(3701) != OutsidePicture::tooLargePlaceholder(shown(3701).size()));
    m_widget->onMsgNotice(MsgNotice());
    QTRY_VERIFY_WITH_TIMEOUT(waiting(3702), kEventTimeoutMs);
    const Arrival second = arrive();
    qInfo("%s: held %lld ms of CPU at most, added %lld KiB to the peak; the ordinary picture %lld ms, %lld KiB",
          qPrintable(kind), second.heldMs, second.growthKiB, first.heldMs, first.growthKiB);
    QVERIFY2(second.heldMs >= 0, "the picture did not come");
    const QImage refused = shown(3702);
    QVERIFY(!refused.isNull());
    QCOMPARE(refused, OutsidePicture::tooLargePlaceholder(refused.size()));
    QVERIFY2(second.heldMs <= kHeldMostMs, QByteArray::number(second.heldMs));
    // A picture decoded whole here would be hundreds of megabytes; room
    // for four of the ordinary one's pixels is what the sanitizer's
    // bookkeeping moves the figure by.
    constexpr qint64 kOrdinaryPixelsKiB = 400 * 300 * 4 / 1024;
    QVERIFY2(first.growthKiB < std::numeric_limits<qint64>::max(), "the peak resident size was not measured");
    QVERIFY2(second.growthKiB <= first.growthKiB + 4 * kOrdinaryPixelsKiB,
             qPrintable(QStringLiteral("%1 KiB against %2 KiB").arg(second.growthKiB).arg(first.growthKiB)));
}

void tst_TextEditWidgetPaging::readMarkRefusedShowsTheBox()
{
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "queue"}, {"cmd", 20003},
                    {"replies", QJsonArray{QJsonObject{{"message", "QuoteProto.SetMsgReadStatusResponse"},
                                                       {"text", "ret { err_code: 9 err_msg: \"no\" }"}}}}},
        kEventTimeoutMs));
    QSignalSpy reset(m_widget, &TextEditWidget::signalsResetUnRead);
    queue(20002, {msgPage(kPeerUid, texts({6001}))});
    open();
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes, QStringList{QStringLiteral("系统提示|设置已读失败：no")}, kEventTimeoutMs);
    QVERIFY(reset.isEmpty());
}

void tst_TextEditWidgetPaging::locatedViewPagesOlderThenNewest()
{
    queue(20002, {msgPage(kPeerUid, texts({7003})), msgPage(kPeerUid, texts({7050, 7049})),
                  msgPage(kPeerUid, texts({7049, 7048})), msgPage(kPeerUid, texts({7100}))});
    open();
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->shownRecords().size(), 1, kEventTimeoutMs);
    m_widget->inputEdit()->setPlainText(QStringLiteral("draft"));

    m_widget->locateMessage(7050);
    QTRY_COMPARE_WITH_TIMEOUT(ids(m_widget->shownRecords()), (QList<qint64>{7049, 7050}), kEventTimeoutMs);
    QVERIFY(!shownText().contains(QStringLiteral("m7003")));
    // Scrolling up in a located view asks for the page before the oldest shown.
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->historyRequestId(), TextEditWidget::kNoRequest, kEventTimeoutMs);
    scrollToTop();
    QTRY_COMPARE_WITH_TIMEOUT(ids(m_widget->shownRecords()), (QList<qint64>{7048, 7049, 7050}), kEventTimeoutMs);
    // A new message leaves the located view for the newest page.
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->historyRequestId(), TextEditWidget::kNoRequest, kEventTimeoutMs);
    m_widget->onMsgNotice(MsgNotice());
    QTRY_COMPARE_WITH_TIMEOUT(ids(m_widget->shownRecords()), (QList<qint64>{7100}), kEventTimeoutMs);
    QVERIFY(m_widget->inputEdit()->toPlainText().isEmpty());
    QVERIFY(!shownText().contains(QStringLiteral("m7050")));

    // All four answered, so all received.
    const auto page = pageRequests();
    QCOMPARE(page.size(), 4);
    QCOMPARE(qint64(page.at(1).start()), qint64(7050));
    QCOMPARE(qint64(page.at(1).end()), qint64(0));
    QCOMPARE(qint64(page.at(2).start()), qint64(7049));
    QCOMPARE(qint64(page.at(2).end()), qint64(0));
    QCOMPARE(qint64(page.at(3).start()), kNewest);
    QCOMPARE(qint64(page.at(3).end()), qint64(0));
}

void tst_TextEditWidgetPaging::pageErrorShowsTheBox()
{
    QuoteProto::GetMsgResponse response;
    response.mutable_ret()->set_err_code(5);
    response.mutable_ret()->set_err_msg("down");
    response.set_totalnum(0);
    std::string text;
    google::protobuf::TextFormat::PrintToString(response, &text);
    queue(20002, {QJsonObject{{"message", "QuoteProto.GetMsgResponse"}, {"text", QString::fromStdString(text)}}});
    open();
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes, QStringList{QStringLiteral("系统提示|请求消息列表失败：down")}, kEventTimeoutMs);
    QCOMPARE(m_widget->historyRequestId(), TextEditWidget::kNoRequest);
    QVERIFY(m_widget->shownRecords().isEmpty());
}

QTEST_MAIN(tst_TextEditWidgetPaging)
// A text that failed, kept from an earlier run, and newer texts that fill
// several pages: however many older pages come in above the first one, the
// failed text stands between the texts older and newer than it, once.
void tst_TextEditWidgetPaging::failedTextStaysAtItsTime()
{
    MessageDef::Message failed;
    failed.svrmsgid = 7700000001;
    failed.fromId = qint64(kOwnUid);
    failed.toId = qint64(kPeerUid);
    failed.dataType = 11;
    failed.msgtime = 1765004011;
    failed.content.text = QStringLiteral("failed between");
    QVERIFY(IMMsgHistory::instance()->keepFailedSend(failed));
    const auto forget = qScopeGuard([&] { IMMsgHistory::instance()->forgetFailedSend(failed.svrmsgid); });
    // Times follow the ids: 4002 .. 4120, every other second.
    QList<qint64> all;
    for (qint64 id = 4120; id >= 4002; id -= 2)
        all << id;
    const int page = TextEditWidget::kServerPageSize;
    queue(20002, {msgPage(kPeerUid, texts(all.mid(0, page))), msgPage(kPeerUid, texts(all.mid(page, page))),
                  msgPage(kPeerUid, texts(all.mid(2 * page, page))), msgPage(kPeerUid, {})});
    open();
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->shownRecords().size(), page, kEventTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->historyRequestId(), TextEditWidget::kNoRequest, kEventTimeoutMs);
    for (int pages = 2; pages <= 4; ++pages) {
        scrollToTop();
        QTRY_COMPARE_WITH_TIMEOUT(pageRequests().size(), pages, kEventTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_widget->historyRequestId(), TextEditWidget::kNoRequest, kEventTimeoutMs);
        const QString shown = shownText();
        // Never below a text newer than it.
        const int at = shown.indexOf(failed.content.text);
        QVERIFY2(at < 0 || at > shown.indexOf(QStringLiteral("m4010")), qPrintable(QString::number(pages)));
    }
    QCOMPARE(m_widget->shownRecords().size(), all.size());
    const QString shown = shownText();
    QCOMPARE(shown.count(failed.content.text), 1);
    QVERIFY(shown.indexOf(QStringLiteral("m4010")) < shown.indexOf(failed.content.text));
    QVERIFY(shown.indexOf(failed.content.text) < shown.indexOf(QStringLiteral("m4012")));
    QVERIFY(m_widget->textBrowser()->isMarkedSendFailed(failed.svrmsgid));
}

#include "tst_texteditwidgetpaging.moc"
