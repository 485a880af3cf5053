/*
 * Checks how the entries of a shortcut JSON become key shortcuts on a window and what pressing
 * those keys does. Most tests point Vorncfg at a temporary folder, where a test may write its own
 * shortcut file before it builds a ShortCutManager. The outcome is read from three places: the
 * manager's shortcuts, the broadcasts a Listener hears, and the log lines a message handler
 * collects. The last tests use the shipped file with a real main window instead, and follow the
 * page it shows and the back history.
 */
#include "shortcut.h"
#include "vornmainwnd.h"
#include "vornpagehelper.h"

#include "threadpool/threadpool.h"
#include "vorncfg.h"
#include "vornobject.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

using Params = std::map<QString, QString>;

namespace {

constexpr int kApplyTimeoutMs = 3000;
// fileWith() fills %1 and %2 with JSON booleans, unquoted: fileWith(true, false) gives "modify":
// true, "enable": false.
const char kF3Entry[] = R"({"name": "自选", "value": "F3",
    "command": "root_frame?vorn_cmd=root_switch_page&page_id=1", "modify": %1, "enable": %2})";

// Log lines since init() last emptied it, so each data row sees only its own.
QStringList g_messages;
// The handler that was installed before ours; captureMessage() passes every line on to it, so the
// test's own output still shows them.
QtMessageHandler g_previous = nullptr;
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    g_messages.append(text);
    if (g_previous)
        g_previous(type, context, text);
}

QByteArray fileWith(bool modify, bool enable)
{
    return QStringLiteral("{\"keys\": [%1]}")
        .arg(QString::fromUtf8(kF3Entry).arg(modify ? "true" : "false", enable ? "true" : "false"))
        .toUtf8();
}

// Hears every broadcast on the bus.
class Listener : public VornObject
{
public:
    Listener()
        : VornObject(QStringLiteral("listener"))
    {
        attachMessageBus(true);
    }
    ~Listener() { detachMessageBus(); }
    void onMessage(const QString &sender, const Params &params) override
    {
        // What comes under another sender's name is left out, so the list's size can be compared
        // with an exact number of broadcasts.
        if (sender == QLatin1String("broadcast"))
            broadcasts.append(params);
    }
    QList<Params> broadcasts;
};

// Qt matches a shortcut against the active window, so the window is shown and waited for before
// the key goes in. A failed QVERIFY leaves only this helper, not the test that called it.
void pressInWindow(QWidget *window, Qt::Key key)
{
    window->show();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, key);
    QCoreApplication::processEvents();
}

} // namespace

class tst_ShortCut : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void parseEntries_data();
    void parseEntries();
    void pressingTheKey_data();
    void pressingTheKey();
    void missingFileIsLogged();
    void shippedFileSwitchesPages();
    void shippedKeysAreStepsBack_data();
    void shippedKeysAreStepsBack();

private:
    void writeFile(const QByteArray &content);
    QTemporaryDir m_dir;
};

void tst_ShortCut::initTestCase()
{
    g_previous = qInstallMessageHandler(captureMessage);
    QVERIFY(m_dir.isValid());
}

void tst_ShortCut::init()
{
    g_messages.clear();
    // The folder outlives each row, so the file of the row before would still be read;
    // missingFileIsLogged() needs it gone.
    QFile::remove(m_dir.filePath(QStringLiteral("cfg/shortcut/shortcut.json")));
    Vorncfg::getInstance()->setApplicationDirForTest(m_dir.path());
}

void tst_ShortCut::cleanup()
{
    Vorncfg::getInstance()->setApplicationDirForTest(QString());
}

void tst_ShortCut::cleanupTestCase()
{
    qInstallMessageHandler(g_previous);
    ThreadPool::GetInstance()->UnInit();
}

// Call it before building a ShortCutManager, which has its shortcuts as soon as it is constructed.
// The file is closed on return, so the content is on disk by then.
void tst_ShortCut::writeFile(const QByteArray &content)
{
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("cfg/shortcut")));
    QFile file(m_dir.filePath(QStringLiteral("cfg/shortcut/shortcut.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void tst_ShortCut::parseEntries_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("entries"); // name|value|command|modify|enable|history
    const QString f3 = QStringLiteral("自选|F3|root_frame?vorn_cmd=root_switch_page&page_id=1|%1|%2|0");
    QTest::newRow("F3") << fileWith(true, true) << QStringList{f3.arg(1).arg(1)};
    QTest::newRow("disabled") << fileWith(true, false) << QStringList{f3.arg(1).arg(0)};
    QTest::newRow("not modifiable") << fileWith(false, true) << QStringList{f3.arg(0).arg(1)};
    // Absent strings come out empty and absent flags as 0; the 3, which is no object, still yields
    // an entry of defaults rather than being skipped.
    QTest::newRow("missing members") << QByteArray(R"({"keys": [{"value": "F4"}, 3]})")
                                     << QStringList{"|F4||0|0|0", "|||0|0|0"};
    QTest::newRow("history") << QByteArray(R"({"keys": [{"value": "F6", "modify": true, "history": true}]})")
                             << QStringList{"|F6||1|0|1"};
    // From here on the input is cut short or has the wrong shape: each gives an empty list, not a
    // partial one.
    QTest::newRow("bad json") << QByteArray(R"({"keys": [{"value": "F3",)") << QStringList();
    QTest::newRow("no keys") << QByteArray(R"({"shortcuts": [{"value": "F3", "modify": true}]})") << QStringList();
    QTest::newRow("keys not a list") << QByteArray(R"({"keys": "F3"})") << QStringList();
    QTest::newRow("array root") << QByteArray(R"([{"value": "F3"}])") << QStringList();
}

void tst_ShortCut::parseEntries()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, entries);
    QStringList seen;
    // The three strings go in with one arg() call, so a % sign in one is not taken as the place of
    // another.
    for (const ShortCutEntry &e : ShortCutManager::parseEntries(json))
        seen << QStringLiteral("%1|%2|%3|%4|%5|%6")
                    .arg(e.name, e.value, e.command)
                    .arg(int(e.modify))
                    .arg(int(e.enable))
                    .arg(int(e.history));
    QCOMPARE(seen, entries);
}

void tst_ShortCut::pressingTheKey_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("shortcuts");
    QTest::addColumn<int>("broadcasts");
    QTest::newRow("enabled") << fileWith(true, true) << 1 << 1;
    // A disabled entry still gets its shortcut, which stays silent; one that is not modifiable
    // gets none at all.
    QTest::newRow("disabled") << fileWith(true, false) << 1 << 0;
    QTest::newRow("not modifiable") << fileWith(false, true) << 0 << 0;
    QTest::newRow("bad json") << QByteArray("{") << 0 << 0;
    // A key text Qt cannot parse still counts as a shortcut, but F3 does not set it off.
    QTest::newRow("unparsable key") << QByteArray(R"({"keys": [{"value": "Ctrl+Nope", "command": "x?vorn_cmd=y",
        "modify": true, "enable": true}]})") << 1 << 0;
}

void tst_ShortCut::pressingTheKey()
{
    QFETCH(QByteArray, json);
    QFETCH(int, shortcuts);
    QFETCH(int, broadcasts);
    writeFile(json);
    Listener listener;
    QWidget window;
    ShortCutManager manager(&window);
    QCOMPARE(manager.shortcuts().size(), shortcuts);
    for (CustomShortCut *s : manager.shortcuts())
        QCOMPARE(s->parent(), &window);
    pressInWindow(&window, Qt::Key_F3);
    QCOMPARE(listener.broadcasts.size(), broadcasts);
    if (broadcasts) {
        // Only what follows the ? of the command arrives as parameters: root_frame is not among
        // them.
        QCOMPARE(listener.broadcasts.first(), (Params{{QStringLiteral("vorn_cmd"), QStringLiteral("root_switch_page")},
                                                      {QStringLiteral("page_id"), QStringLiteral("1")}}));
    }
    for (const QString &line : g_messages)
        QVERIFY2(!line.contains(QLatin1String("file open failed")), qPrintable(line));
}

void tst_ShortCut::missingFileIsLogged()
{
    QWidget window;
    ShortCutManager manager(&window);
    QVERIFY(manager.shortcuts().isEmpty());
    bool logged = false;
    for (const QString &line : g_messages)
        logged = logged || line.startsWith(QLatin1String("file open failed..."));
    QVERIFY2(logged, qPrintable(g_messages.join('\n')));
}

void tst_ShortCut::shippedFileSwitchesPages()
{
    // The file that ships beside the program.
    Vorncfg::getInstance()->setApplicationDirForTest(QString());
    // Checked first, so that a missing file fails here and not as a page that never changes.
    QVERIFY(QFile::exists(Vorncfg::getInstance()->getShortCutCfgPath()));
    VornMainWnd wnd;
    QTRY_COMPARE_WITH_TIMEOUT(wnd.pageHelper()->currentPageId(), 0, kApplyTimeoutMs);
    // Drops the lines of the window's start, so the one looked for below comes from the F3 press.
    g_messages.clear();
    pressInWindow(&wnd, Qt::Key_F3);
    QTRY_COMPARE_WITH_TIMEOUT(wnd.pageHelper()->currentPageId(), 1, kApplyTimeoutMs);
    QVERIFY2(g_messages.contains(QStringLiteral("切换页面 主页面:自选(1)")), qPrintable(g_messages.join('\n')));
    pressInWindow(&wnd, Qt::Key_F4);
    QTRY_COMPARE_WITH_TIMEOUT(wnd.pageHelper()->currentPageId(), 2, kApplyTimeoutMs);
}

void tst_ShortCut::shippedKeysAreStepsBack_data()
{
    QTest::addColumn<QList<int>>("keys");
    // The page shown after each press of the back button, one more press
    // than there are steps.
    QTest::addColumn<QList<int>>("back");
    // From page 0 the keys lead to 1, 2 and 4; going back shows 2, 1, 0, and the fourth press
    // stays on 0.
    QTest::newRow("F3 F4 F6") << QList<int>{Qt::Key_F3, Qt::Key_F4, Qt::Key_F6} << QList<int>{2, 1, 0, 0};
    // The page already shown is no step.
    QTest::newRow("F3 F3 F7") << QList<int>{Qt::Key_F3, Qt::Key_F3, Qt::Key_F7} << QList<int>{1, 0, 0};
    // Page 0 is reached again by F2, so it is a step like any other: 0, 13, 0 goes back to 13,
    // then 0.
    QTest::newRow("F10 F2") << QList<int>{Qt::Key_F10, Qt::Key_F2} << QList<int>{13, 0, 0};
}

// A page reached with a shipped key is entered in the back history as one
// reached from the menus: the back button returns over it, page by page.
void tst_ShortCut::shippedKeysAreStepsBack()
{
    QFETCH(QList<int>, keys);
    QFETCH(QList<int>, back);
    Vorncfg::getInstance()->setApplicationDirForTest(QString());
    // The history is static, shared by all windows of the process; steps left by an earlier test
    // would lengthen the way back.
    VornObject::clearHistoryMsgList();
    VornMainWnd wnd;
    QTRY_COMPARE_WITH_TIMEOUT(wnd.pageHelper()->currentPageId(), 0, kApplyTimeoutMs);
    const QMap<int, int> pageOfKey{{Qt::Key_F2, 0}, {Qt::Key_F3, 1}, {Qt::Key_F4, 2}, {Qt::Key_F6, 4},
                                   {Qt::Key_F7, 6}, {Qt::Key_F10, 13}};
    for (int key : keys) {
        pressInWindow(&wnd, Qt::Key(key));
        // Waits for each page before the next key, so that the steps are entered in the order of
        // the keys.
        QTRY_COMPARE_WITH_TIMEOUT(wnd.pageHelper()->currentPageId(), pageOfKey.value(key), kApplyTimeoutMs);
    }
    for (int page : back) {
        VornObject::MsgBack();
        QTRY_COMPARE_WITH_TIMEOUT(wnd.pageHelper()->currentPageId(), page, kApplyTimeoutMs);
    }
    VornObject::clearHistoryMsgList();
}

QTEST_MAIN(tst_ShortCut)
#include "tst_shortcut.moc"
