// The question-and-answer client against a Python HTTP server that checks the
// path and content type and decodes each body with protoc; its replies are
// made with protoc --encode as well.
#include "msgbody/msgbodycodec.h"
#include "pythonpeer.h"
#include "qaquestion/qaquestion.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"

#include <QtTest>

#include <memory>

using Imx::Qaquestion;
using Imx::ReqQaquesRet;

namespace {

// Drives Imx::Qaquestion through real HTTP requests and compares both ends: what the peer saw and
// what the callback got. setBase() writes a base URL into the configuration, whose last segment,
// the mode, selects how the peer replies. A request then goes out, its callback appends an outcome
// to a list, and the test waits for that list to grow while the event loop runs. The peer prints a
// line for a request it has seen, which records() collects from its standard output. The long
// limit here only bounds a wait that would otherwise hang.
constexpr int kEventTimeoutMs = 60000;
// The peer and protocEncode() both get this schema, so the bytes they make can be compared one to
// one.
const char kProto[] = VORN_SOURCE_DIR "/shell/imapp/VornIm/improto/im_msg_body.proto";

// One entry stands for one callback, so the size of a list of these counts the calls.
struct ListOutcome
{
    ReqQaquesRet ret;
    QVector<MessageDef::QAItem> items;
};

struct AnswerOutcome
{
    ReqQaquesRet ret;
    MessageDef::GetQAResponse answer;
};

// Turns protobuf text format into wire bytes by piping it through protoc. The result is empty if
// protoc can't start, runs too long or rejects the text, so a caller has to check it.
QByteArray protocEncode(const QString &message, const QByteArray &text)
{
    QProcess protoc;
    // The schema is named without its folder because protoc looks it up under --proto_path.
    protoc.start(QStringLiteral("protoc"),
                 {QStringLiteral("--proto_path=") + QFileInfo(QString::fromUtf8(kProto)).path(),
                  QStringLiteral("--encode=IMClient.") + message, QStringLiteral("im_msg_body.proto")});
    if (!protoc.waitForStarted(kEventTimeoutMs))
        return {};
    protoc.write(text);
    // protoc reads its input to the end, so without closing the channel it would wait for more and
    // never finish.
    protoc.closeWriteChannel();
    if (!protoc.waitForFinished(kEventTimeoutMs) || protoc.exitCode() != 0)
        return {};
    return protoc.readAllStandardOutput();
}

} // namespace

class tst_Qaquestion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void listOfThreeKeepsReplyOrder();
    void replies_data();
    void replies();
    void answerWithZeroBytesArrivesWhole();
    void baseUrlIsReadForEveryRequest();
    void timeoutCallsBackOnce();
    void cancelledRequestNeverCallsBack();
    void destructionDropsPendingCallbacks();

private:
    void setBase(const QString &mode);
    QList<QJsonObject> records(int count);
    Qaquestion::ListCallback listInto(QList<ListOutcome> *out)
    {
        // Copies the reply, which stays readable after the callback returns. The captured pointer
        // means that the list must outlive any call that can still come.
        return [out](const ReqQaquesRet &r, QVector<MessageDef::QAItem> &items) { *out << ListOutcome{r, items}; };
    }
    Qaquestion::AnswerCallback answerInto(QList<AnswerOutcome> *out)
    {
        return [out](const ReqQaquesRet &r, MessageDef::GetQAResponse &a) { *out << AnswerOutcome{r, a}; };
    }

    QTemporaryDir m_appDir;
    QTemporaryDir m_baseDir;
    QProcess m_peer;
    quint16 m_port = 0;
    // Peer output after the last line break: the start of a record whose rest hasn't arrived.
    QByteArray m_pending;
};

void tst_Qaquestion::initTestCase()
{
    QVERIFY(m_appDir.isValid());
    QVERIFY(m_baseDir.isValid());
    // Has to come before the first setBase(), which writes cfg/server.json under this folder and
    // has it loaded from there.
    Vorncfg::getInstance()->setApplicationDirForTest(m_appDir.path());
    VornUserDataMgr::getInstance()->setBaseDir(m_baseDir.path());
    QVERIFY(QDir(m_appDir.path()).mkpath(QStringLiteral("cfg")));
    m_port = PythonPeer::start(m_peer, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/qa_server.py"),
                               {QStringLiteral("--proto"), QString::fromUtf8(kProto)});
    QVERIFY(m_port != 0);
}

void tst_Qaquestion::cleanupTestCase()
{
    PythonPeer::stop(m_peer);
}

void tst_Qaquestion::init()
{
    // Throws away records that an earlier test left unread. What then remains in m_pending is at
    // most an unfinished line, dropped next, so the new test counts only its own requests.
    records(0);
    m_pending.clear();
}

void tst_Qaquestion::setBase(const QString &mode)
{
    QFile file(m_appDir.filePath(QStringLiteral("cfg/server.json")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QJsonObject root{{QStringLiteral("qaquestionIp"), QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(mode)}};
    file.write(QJsonDocument(root).toJson());
    // Closing flushes the buffered text, so that loadCfg() reads the whole file.
    file.close();
    Vorncfg::getInstance()->loadCfg();
}

// Waits for `count` further records of the peer (0: drains what is there).
QList<QJsonObject> tst_Qaquestion::records(int count)
{
    QList<QJsonObject> out;
    QDeadlineTimer deadline(kEventTimeoutMs);
    while (true) {
        m_pending += m_peer.readAllStandardOutput();
        int nl;
        // Output comes in arbitrary pieces: from "REC {...}\nREC {" the first record is taken and
        // "REC {" waits for the next read.
        while ((nl = m_pending.indexOf('\n')) >= 0) {
            const QByteArray line = m_pending.left(nl);
            m_pending.remove(0, nl + 1);
            if (line.startsWith("REC "))
                out << QJsonDocument::fromJson(line.mid(4)).object();
        }
        // Whole lines already read are all returned, so the result can exceed count, and a test
        // comparing the size with 1 also notices a second request. After the deadline it can be
        // shorter.
        if (out.size() >= count || deadline.hasExpired())
            break;
        // Waits by running the event loop, which lets QProcess take in more output; replies and
        // time-outs of a running request are handled here too.
        QTest::qWait(20);
    }
    return out;
}

void tst_Qaquestion::listOfThreeKeepsReplyOrder()
{
    setBase(QStringLiteral("three"));
    Qaquestion qa;
    QList<ListOutcome> got;
    const qint64 id = qa.reqQaquestionList(listInto(&got));
    QVERIFY(id >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);

    const auto rec = records(1);
    QCOMPARE(rec.size(), 1);
    QCOMPARE(rec[0].value("path").toString(), QStringLiteral("/three/im-qa/question"));
    QCOMPARE(rec[0].value("content_type").toString(), QStringLiteral("application/x-www-form-urlencoded"));
    QCOMPARE(rec[0].value("message").toString(), QStringLiteral("QAListRequest"));
    QCOMPARE(rec[0].value("text").toString(), QStringLiteral("client: 1"));

    QCOMPARE(got[0].ret.reqId, id);
    QCOMPARE(got[0].ret.code, 0);
    QVERIFY(got[0].ret.msg.isEmpty());
    QCOMPARE(got[0].items.size(), 3);
    // The ids 7, 3, 9 are in no sorted order, so a client that sorted them would fail.
    QCOMPARE(got[0].items[0].id, 7);
    QCOMPARE(got[0].items[0].question, QStringLiteral("如何开户？"));
    QCOMPARE(got[0].items[1].id, 3);
    QCOMPARE(got[0].items[1].question, QStringLiteral("交易时间是什么时候?"));
    QCOMPARE(got[0].items[2].id, 9);
    QCOMPARE(got[0].items[2].question, QStringLiteral("How do I \"reset\" my password"));
    // Leaves time for a wrong second callback to show up before the count is checked again.
    QTest::qWait(200);
    QCOMPARE(got.size(), 1);
}

void tst_Qaquestion::replies_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<int>("items");

    // The same empty body has two outcomes: a list without questions and code 0, but a parse error
    // for an answer.
    QTest::newRow("list, empty body") << "empty" << false << 0 << QString() << 0;
    QTest::newRow("answer, empty body") << "empty" << true << -1 << QStringLiteral("解析智能回答错误!") << 0;
    QTest::newRow("list, truncated body") << "junk" << false << -1 << QStringLiteral("解析智能问答列表错误!") << 0;
    QTest::newRow("answer, truncated body") << "junk" << true << -1 << QStringLiteral("解析智能回答错误!") << 0;
    // 203 is Qt's QNetworkReply::ContentNotFoundError, not the HTTP status 404.
    QTest::newRow("list, 404") << "missing" << false << -1 << QStringLiteral("智能问答列表请求错误错误,code : 203") << 0;
    QTest::newRow("answer, 404") << "missing" << true << -1 << QStringLiteral("智能问答列表请求错误错误,code : 203") << 0;
}

void tst_Qaquestion::replies()
{
    QFETCH(QString, mode);
    QFETCH(bool, answer);
    QFETCH(int, code);
    QFETCH(QString, msg);
    QFETCH(int, items);

    setBase(mode);
    Qaquestion qa;
    QList<ListOutcome> lists;
    QList<AnswerOutcome> answers;
    const qint64 id = answer ? qa.ReqQAnswerData(42, answerInto(&answers)) : qa.reqQaquestionList(listInto(&lists));
    // Only one of the two lists is ever filled, so their sum serves both kinds of request.
    QTRY_COMPARE_WITH_TIMEOUT(lists.size() + answers.size(), 1, kEventTimeoutMs);

    const auto rec = records(1);
    QCOMPARE(rec.size(), 1);
    // Shows the peer's own complaint about the request before the comparisons below fail with less
    // to go on.
    QVERIFY2(!rec[0].contains("error"), qPrintable(rec[0].value("error").toString()));
    QCOMPARE(rec[0].value("text").toString(), answer ? QStringLiteral("qaId: 42") : QStringLiteral("client: 1"));

    const ReqQaquesRet ret = answer ? answers[0].ret : lists[0].ret;
    QCOMPARE(ret.reqId, id);
    QCOMPARE(ret.code, code);
    QCOMPARE(ret.msg, msg);
    if (answer) {
        // Every answer row here is a failure, and a failed answer carries the largest int as its
        // type and no bytes.
        QCOMPARE(answers[0].answer.type, std::numeric_limits<int>::max());
        QVERIFY(answers[0].answer.msg.empty());
    } else {
        QCOMPARE(lists[0].items.size(), items);
    }
}

void tst_Qaquestion::answerWithZeroBytesArrivesWhole()
{
    setBase(QStringLiteral("zero"));
    // The raw string passes the backslash on to protoc, whose text format reads \000 as one zero
    // byte.
    const QByteArray image = protocEncode(QStringLiteral("ImageMessage"),
                                          R"(displayName: "" width: 0 height: 0 localUrl: "a\000b")");
    // Also stops the test when protoc failed, as the empty result contains no zero byte.
    QVERIFY(image.contains('\0'));

    Qaquestion qa;
    QList<AnswerOutcome> got;
    qa.ReqQAnswerData(5, answerInto(&got));
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    QCOMPARE(records(1).value(0).value("path").toString(), QStringLiteral("/zero/im-qa/answer"));
    QCOMPARE(got[0].ret.code, 0);
    QCOMPARE(got[0].answer.type, 13);
    QCOMPARE(QByteArray::fromStdString(got[0].answer.msg), image);

    MessageDef::MessageContent content;
    QVERIFY(decodeMsgBody(content, got[0].answer.msg, got[0].answer.type));
    QCOMPARE(content.image.width, 0);
    QCOMPARE(content.image.height, 0);
    // The length is given because the text would otherwise end at its zero byte, after "a".
    QCOMPARE(content.image.localUrl, QString::fromUtf8("a\0b", 3));
}

void tst_Qaquestion::baseUrlIsReadForEveryRequest()
{
    Qaquestion qa;
    QList<ListOutcome> got;
    setBase(QStringLiteral("three"));
    qa.reqQaquestionList(listInto(&got));
    // The first reply must be in before the base changes, so that each outcome belongs to a known
    // mode.
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    setBase(QStringLiteral("empty"));
    qa.reqQaquestionList(listInto(&got));
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 2, kEventTimeoutMs);

    const auto rec = records(2);
    QCOMPARE(rec.size(), 2);
    QCOMPARE(rec[0].value("path").toString(), QStringLiteral("/three/im-qa/question"));
    QCOMPARE(rec[1].value("path").toString(), QStringLiteral("/empty/im-qa/question"));
    QCOMPARE(got[0].items.size(), 3);
    QCOMPARE(got[1].items.size(), 0);
}

void tst_Qaquestion::timeoutCallsBackOnce()
{
    setBase(QStringLiteral("slow"));
    Qaquestion qa;
    QList<AnswerOutcome> got;
    QElapsedTimer clock;
    clock.start();
    const qint64 id = qa.ReqQAnswerData(1, answerInto(&got));
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    const qint64 waited = clock.elapsed();
    // Not before the time-out; how late a busy machine lets it fire is not
    // this test's to bound: the code below says it was the time-out that
    // ended the request, not the peer's late answer.
    QVERIFY2(waited >= Qaquestion::kTimeoutMs - 50, qPrintable(QString::number(waited)));
    QCOMPARE(got[0].ret.reqId, id);
    QCOMPARE(got[0].ret.code, -1);
    // 4 is QNetworkReply::TimeoutError; a request that was merely aborted would carry 5.
    QCOMPARE(got[0].ret.msg, QStringLiteral("智能问答列表请求错误错误,code : 4"));
    QCOMPARE(got[0].answer.type, std::numeric_limits<int>::max());

    // Past the moment the peer would have answered: still one callback.
    QTest::qWait(1800);
    QCOMPARE(got.size(), 1);
}

void tst_Qaquestion::cancelledRequestNeverCallsBack()
{
    Qaquestion qa;
    QList<ListOutcome> got;
    setBase(QStringLiteral("slow"));
    const qint64 first = qa.reqQaquestionList(listInto(&got));
    QCOMPARE(records(1).size(), 1); // the peer holds it
    qa.cancle(first);
    qa.cancle(first + 1000); // unknown: nothing happens

    setBase(QStringLiteral("three"));
    const qint64 second = qa.reqQaquestionList(listInto(&got));
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    // The single outcome bears the second id, so cancelling the first request neither reported it
    // nor disturbed the next one on the same object.
    QCOMPARE(got[0].ret.reqId, second);
    QCOMPARE(got[0].items.size(), 3);

    QTest::qWait(3500); // past the slow answer and past the guard
    QCOMPARE(got.size(), 1);
}

void tst_Qaquestion::destructionDropsPendingCallbacks()
{
    setBase(QStringLiteral("slow"));
    // Declared outside the block so that a stray callback after the client is gone would still
    // find a live list and be counted.
    QList<ListOutcome> got;
    {
        Qaquestion qa;
        qa.reqQaquestionList(listInto(&got));
        // Waiting for the peer's record makes sure the client is destroyed with its request under
        // way, not before it was sent.
        QCOMPARE(records(1).size(), 1);
    }
    QTest::qWait(3500);
    QCOMPARE(got.size(), 0);
}

// No widgets are used, so a QCoreApplication is enough; its event loop serves the network and the
// peer process.
QTEST_GUILESS_MAIN(tst_Qaquestion)
#include "tst_qaquestion.moc"
