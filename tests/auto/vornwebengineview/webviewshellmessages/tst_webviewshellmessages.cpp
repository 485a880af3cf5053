// What the shell sends and how it reacts, against the Python stand-in for the
// web program, which logs every message it receives.
#include "server/vornwebenginecore.h"
#include "server/webviewshell.h"
#include "webmessageparse.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Upper bound in milliseconds for the QTRY waits. They return as soon as their condition holds, so
// only a failing check takes the whole minute.
constexpr int kWaitMs = 60000;

// Keeps what a shell passes to its channel handler, so that notices() can tell delivery to the
// handler from delivery by signal.
class RecordingHandler : public WebChannelHandler
{
public:
    using WebChannelHandler::WebChannelHandler;
    void messageHandle(const QString &msg) override { messages << msg; }
    QStringList messages;
};

// Notes key presses as text without consuming them. One QStringList comparison then covers key,
// modifiers, text and the number of presses.
class KeyRecorder : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Ctrl+F5 without text becomes "16777268/67108864/": the key and modifier values in
            // decimal, then an empty last part.
            keys << QStringLiteral("%1/%2/%3").arg(key->key()).arg(int(key->modifiers())).arg(key->text());
        }
        // False lets the event travel on to its receiver, so recording does not change the
        // delivery under test.
        return false;
    }
    QStringList keys;
};

// Builds a message as the web end would send it, for feeding straight into onResponse(). The id
// goes in as a string, the form callsFor() also expects in the log.
QString notice(int id, const QString &name, const QJsonObject &more = {})
{
    // The extra fields are copied first and the fixed ones inserted over them, so an entry in
    // `more` cannot replace the widget id or the function name.
    QJsonObject o = more;
    o.insert("response", "response_widget");
    o.insert("web_cmd", "function_call");
    o.insert("widget_id", QString::number(id));
    o.insert("function_name", name);
    return QString::fromUtf8(QJsonDocument(o).toJson());
}
} // namespace

// The tests share one web end and one log, started in initTestCase(). They keep apart by widget
// id: each creates its own shells and reads back only the records with their ids through
// callsFor(). Qt Test runs the slots in declaration order, which the last test depends on.
class tst_WebViewShellMessages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void embeddingSendsStateInOrder();
    void tokenSwitchReloadsOnlyVisiblePage();
    void reloadAndFilterRules();
    void notices();
    // Last: it ends the web end.
    void endOnPurposeLetsGoOfTheWindow();

private:
    // Function names (with their messages) the stand-in got for one widget.
    QList<QJsonObject> callsFor(int id) const;

    // Holds the log file. It is a member because the directory is deleted with the object and the
    // log is needed through every test.
    QTemporaryDir m_dir;
};

void tst_WebViewShellMessages::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set before the start, because a child process gets its environment when it is launched; a
    // later change would not reach it.
    qputenv("FAKE_WEB_LOG", m_dir.filePath(QStringLiteral("fake.log")).toLocal8Bit());
    VornWebEngineCore::getInstance()->startUpWebexe(
        QStringLiteral("qenlora"), QStringLiteral(VORN_SOURCE_DIR "/tests/auto/vornwebengineview/vornwebenginecore/fake_web_end.py"));
}

void tst_WebViewShellMessages::cleanupTestCase()
{
    // After a full run the last test has already made this same call, so it has to work a second
    // time. It is still needed when only some of the tests are selected.
    VornWebEngineCore::getInstance()->exitWebexe(VornWebEngineCore::StopReason::ProgramEnds);
}

// Reads the whole log anew on each call, so it can be polled from the QTRY macros. Messages come
// back in log order. A log that cannot be opened yet counts as no calls, and the caller just keeps
// waiting.
QList<QJsonObject> tst_WebViewShellMessages::callsFor(int id) const
{
    QList<QJsonObject> out;
    QFile f(m_dir.filePath(QStringLiteral("fake.log")));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // The log holds one JSON object per line. The empty piece after the last newline, or a line
    // only half written, parses to an empty object and fails the checks below; a later poll sees
    // it complete.
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        const QJsonObject message = record.value("message").toObject();
        if (record.value("event").toString() == QLatin1String("message")
            && message.value("response").toString() == QLatin1String("response_widget")
            && message.value("widget_id").toString() == QString::number(id))
            out << message;
    }
    return out;
}

static QStringList names(const QList<QJsonObject> &calls)
{
    QStringList out;
    for (const QJsonObject &c : calls)
        out << c.value("function_name").toString();
    return out;
}

void tst_WebViewShellMessages::embeddingSendsStateInOrder()
{
    // Everything up to show() is set while the shell has no window yet, so the test covers what is
    // kept back and the order in which it is sent later.
    WebViewShell shell(nullptr, QStringLiteral("tok"), QStringLiteral("bridge"));
    shell.setUrl(QStringLiteral("http://127.0.0.1:9/a"), 1);
    shell.setBackgroundColor(QStringLiteral("#123456"));
    shell.setNavigationFilterList({QStringLiteral("ads"), QStringLiteral("track")});
    shell.sendMessageToChannel(QStringLiteral("held1"));
    shell.sendMessageToChannel(QStringLiteral("held2"));
    shell.resize(320, 240);
    shell.show();
    QTRY_VERIFY_WITH_TIMEOUT(shell.windowHandle() != 0, kWaitMs);
    const int id = shell.widgetId();
    QTRY_COMPARE_WITH_TIMEOUT(callsFor(id).size(), 6, kWaitMs);
    const QList<QJsonObject> calls = callsFor(id);
    // This is not the order of the calls above: the token comes from the constructor yet follows
    // the colour, and the held channel messages come after showEvent, in the order they were
    // given.
    QCOMPARE(names(calls), (QStringList{"setBackgroundColor", "setToken", "setNavigatorFilter", "showEvent",
                                        "sendMessageToChannel", "sendMessageToChannel"}));
    QCOMPARE(calls[0].value("clr").toString(), QStringLiteral("#123456"));
    QCOMPARE(calls[1].value("token").toString(), QStringLiteral("tok"));
    // The first token carries no load request; the address arrives with showEvent. Compare the
    // token switch below, where a visible page gets load "1".
    QVERIFY(!calls[1].contains("load"));
    QCOMPARE(calls[2].value("filter").toString(), QStringLiteral("ads,track"));
    QCOMPARE(calls[3].value("url").toString(), QStringLiteral("http://127.0.0.1:9/a"));
    QCOMPARE(calls[3].value("parsingMode").toString(), QStringLiteral("1"));
    QCOMPARE(calls[3].value("width").toString(), QStringLiteral("320"));
    QCOMPARE(calls[4].value("channelMsg").toString(), QStringLiteral("held1"));
    QCOMPARE(calls[5].value("channelMsg").toString(), QStringLiteral("held2"));
}

void tst_WebViewShellMessages::tokenSwitchReloadsOnlyVisiblePage()
{
    WebViewShell visible(nullptr, QStringLiteral("t1"), QString());
    visible.setUrl(QStringLiteral("http://127.0.0.1:9/v"));
    visible.show();
    QTRY_VERIFY_WITH_TIMEOUT(visible.container() || visible.windowHandle(), kWaitMs);
    WebViewShell hidden(nullptr, QStringLiteral("t1"), QString());
    hidden.setUrl(QStringLiteral("http://127.0.0.1:9/h"));
    hidden.show();
    QTRY_VERIFY_WITH_TIMEOUT(hidden.windowHandle() != 0, kWaitMs);
    // Shown first so that it gets a window and a logged showEvent, then hidden: the switch must
    // meet a shell the web end knows but the user does not see.
    hidden.hide();
    QTRY_VERIFY_WITH_TIMEOUT(names(callsFor(visible.widgetId())).contains("showEvent"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(names(callsFor(hidden.widgetId())).contains("showEvent"), kWaitMs);
    // Let earlier calls land first, so that the counts below are not reached by one of them.
    int before = -1, beforeHidden = -1;
    // Ends when two readings 200 ms apart agree for both shells, or after 50 rounds, about 10
    // seconds. Counts of 3, 4, 4 store 3, then 4, and stop at the third reading. Starting from -1
    // forces at least one wait.
    for (int i = 0; i < 50 && (before != callsFor(visible.widgetId()).size()
                               || beforeHidden != callsFor(hidden.widgetId()).size()); ++i) {
        before = callsFor(visible.widgetId()).size();
        beforeHidden = callsFor(hidden.widgetId()).size();
        QTest::qWait(200);
    }
    VornWebEngineCore::getInstance()->switchToken(QStringLiteral("t2"));
    // Both shells get exactly one new message, so last() below is the setToken from this switch.
    QTRY_COMPARE_WITH_TIMEOUT(callsFor(visible.widgetId()).size(), before + 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(callsFor(hidden.widgetId()).size(), beforeHidden + 1, kWaitMs);
    const QJsonObject v = callsFor(visible.widgetId()).last();
    const QJsonObject h = callsFor(hidden.widgetId()).last();
    QCOMPARE(v.value("function_name").toString(), QStringLiteral("setToken"));
    QCOMPARE(v.value("token").toString(), QStringLiteral("t2"));
    QCOMPARE(v.value("load").toString(), QStringLiteral("1"));
    QCOMPARE(v.value("url").toString(), QStringLiteral("http://127.0.0.1:9/v"));
    QCOMPARE(h.value("token").toString(), QStringLiteral("t2"));
    QVERIFY(!h.contains("load"));
}

void tst_WebViewShellMessages::reloadAndFilterRules()
{
    WebViewShell shell(nullptr, QString(), QString());
    shell.reload(QStringLiteral("http://127.0.0.1:9/early")); // before registration: nothing at all
    shell.show();
    QTRY_VERIFY_WITH_TIMEOUT(shell.windowHandle() != 0, kWaitMs);
    const int id = shell.widgetId();
    QTRY_VERIFY_WITH_TIMEOUT(names(callsFor(id)).contains("showEvent"), kWaitMs);
    QCOMPARE(callsFor(id).last().value("url").toString(), QString());
    shell.setNavigationFilterList({});                 // empty: nothing sent
    shell.setNavigationFilterList({QString()});        // one empty entry: nothing sent either
    shell.setBackgroundColor(QString());               // sent, empty
    shell.reload(QStringLiteral("http://127.0.0.1:9/late"));
    // The reload is sent last, so once it is logged the earlier calls are too. Only then does a
    // missing setNavigatorFilter show that none was sent.
    QTRY_VERIFY_WITH_TIMEOUT(names(callsFor(id)).contains("reload"), kWaitMs);
    const QList<QJsonObject> calls = callsFor(id);
    QVERIFY(!names(calls).contains("setNavigatorFilter"));
    QCOMPARE(calls.last().value("url").toString(), QStringLiteral("http://127.0.0.1:9/late"));
    QCOMPARE(calls.at(calls.size() - 2).value("function_name").toString(), QStringLiteral("setBackgroundColor"));
    QCOMPARE(calls.at(calls.size() - 2).value("clr").toString(), QString());
}

void tst_WebViewShellMessages::notices()
{
    WebViewShell shell(nullptr, QString(), QString());
    shell.show();
    QTRY_VERIFY_WITH_TIMEOUT(shell.windowHandle() != 0, kWaitMs);
    const int id = shell.widgetId();
    QSignalSpy channel(&shell, &WebViewShell::webchnnelRead);
    QSignalSpy refused(&shell, &WebViewShell::signalNavigationRequest);
    QSignalSpy url(&shell, &WebViewShell::urlChanged);
    QSignalSpy clicks(VornWebEngineCore::getInstance(), &VornWebEngineCore::signalWebViewClick);
    KeyRecorder recorder;
    // Installed on the application, the filter sees the key press whichever object it is sent to.
    qApp->installEventFilter(&recorder);

    // onResponse() is called directly and its effects are checked at once, without waiting:
    // signals, handler calls and key events must happen before it returns.
    shell.onResponse(notice(id, "webchnnelRead", {{"chnnelmsg", "hi"}}));
    QCOMPARE(channel.count(), 1);
    RecordingHandler handler(&shell);
    shell.setChannelHandler(&handler);
    shell.onResponse(notice(id, "webchnnelRead", {{"chnnelmsg", "to handler"}}));
    // With a handler set, the message goes to it instead of the signal, so the count stays at 1.
    QCOMPARE(channel.count(), 1);
    QCOMPARE(handler.messages, QStringList{"to handler"});
    // The handler is destroyed before the shell, which must not keep a pointer to it. Detaching
    // also sends channel messages back to the signal; otherwise the later check for ignored
    // messages could not fail.
    shell.setChannelHandler(nullptr);

    shell.onResponse(notice(id, "signalNavigationRequest",
                            {{"url", "http://h/x"}, {"type", "2"}, {"isMainFrame", "0"}, {"filter", "X"}}));
    QCOMPARE(refused.count(), 1);
    // The string fields arrive as typed arguments: "2" becomes the int 2 and "0" becomes false.
    QCOMPARE(refused.first(), (QList<QVariant>{"http://h/x", 2, false, "X"}));
    shell.onResponse(notice(id, "urlChanged", {{"url", "http://h/y"}}));
    QCOMPARE(url.first().first().toUrl(), QUrl("http://h/y"));

    const QJsonObject key{{"type", QString::number(QEvent::KeyPress)}, {"spontaneous", "1"}, {"isAccepted", "0"},
                          {"key", QString::number(Qt::Key_F5)}, {"text", ""},
                          {"modifiers", QString::number(int(Qt::ControlModifier))}};
    shell.onResponse(notice(id, "KeyPressEvent", key));
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(recorder.keys, QStringList{QStringLiteral("%1/%2/").arg(int(Qt::Key_F5)).arg(int(Qt::ControlModifier))});
    // With the flag off, the same notice must produce neither a click signal nor a key event, so
    // both counts stay at 1.
    shell.setInterceptWebKeyboardFlag(false);
    shell.onResponse(notice(id, "KeyPressEvent", key));
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(recorder.keys.size(), 1);

    // Not a function call, or no name: ignored.
    shell.onResponse(notice(id, "webchnnelRead").replace("function_call", "other"));
    shell.onResponse(QStringLiteral("{broken"));
    QCOMPARE(channel.count(), 1);

    // The web end showed its window while the shell is hidden: it is told to hide.
    // Let the fake's log settle first: on a loaded machine earlier calls may
    // still be on their way, and a restarted fake starts a new log.
    int before = -1;
    for (int i = 0; i < 50 && before != callsFor(id).size(); ++i) {
        before = callsFor(id).size();
        QTest::qWait(200);
    }
    shell.hide();
    shell.onResponse(notice(id, "notifyFirstShowEvt"));
    // Hiding and the notice together add one message, and showing again adds one more: a settled
    // count of 5 goes to 6, then 7.
    QTRY_COMPARE_WITH_TIMEOUT(callsFor(id).size(), before + 1, kWaitMs);
    QCOMPARE(callsFor(id).last().value("function_name").toString(), QStringLiteral("HideEvent"));
    shell.show();
    QTRY_COMPARE_WITH_TIMEOUT(callsFor(id).size(), before + 2, kWaitMs);
    QCOMPARE(callsFor(id).last().value("function_name").toString(), QStringLiteral("showEvent"));
    qApp->removeEventFilter(&recorder);
}

void tst_WebViewShellMessages::endOnPurposeLetsGoOfTheWindow()
{
    WebViewShell shell(nullptr, QString(), QString());
    shell.show();
    QTRY_VERIFY_WITH_TIMEOUT(shell.windowHandle() != 0, kWaitMs);
    VornWebEngineCore::getInstance()->exitWebexe(VornWebEngineCore::StopReason::ProgramEnds);
    // Compared without a retry: the shell must have let go of the window and its container by the
    // time exitWebexe() returns.
    QCOMPARE(shell.windowHandle(), 0);
    QCOMPARE(shell.container(), static_cast<QWidget *>(nullptr));
}

QTEST_MAIN(tst_WebViewShellMessages)
#include "tst_webviewshellmessages.moc"
