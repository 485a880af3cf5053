// An account's folder, its chat history and the crash log folder are the
// owner's only (folders rwx------, files rw-------): by the program's mask
// when they are made, and, whatever the mask, when an earlier run left
// them wider; a link
// inside leads elsewhere and what it leads to keeps its mode. A history
// folder or file planted as a link is refused with a box, and nothing it
// leads to changes. A path from outside reaches a file only inside its
// folder, every link resolved. Modes are read with stat; the sqlite3
// command still opens the history.
#include "crashlog/crashlogmanager.h"
#include "filechecks.h"
#include "immsgmanager/immsghistory.h"
#include "privatefiles.h"
#include "vornuserdatamgr.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using FileChecks::modeOf;
using FileChecks::octal;
using FileChecks::sqlite;

namespace {

// Closing inside the chain flushes the byte before the mode is set. The mode comes from chmod,
// since the one a file gets at creation depends on the umask. Missing parent folders are made too,
// with whatever mode the umask leaves them.
bool writeFile(const QString &path, mode_t mode)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1 && (f.close(), true)
        && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool makeFolder(const QString &path, mode_t mode)
{
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Restores the process's umask when the test function ends; a negative
// mask is the program's.
struct UmaskScope
{
    // umask returns the old mask while setting the new one, so one call does both. For the
    // program's mask it starts from 0, so that what is in force afterwards does not come from the
    // shell that started the test.
    explicit UmaskScope(int mask) : previous(::umask(mask < 0 ? 0 : mode_t(mask)))
    {
        if (mask < 0)
            PrivateFiles::applyProgramMask();
    }
    // Runs on an early return from a failed QVERIFY as well, so a mask of 0 does not reach the
    // next test.
    ~UmaskScope() { ::umask(previous); }
    mode_t previous;
};

// Every entry below root with its mode, its link target and, for a file,
// the hash of its content.
QStringList treeState(const QString &root)
{
    QStringList state;
    // Subdirectories without FollowSymlinks: a link is listed but not entered, so a link leading
    // back up cannot make the walk endless.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    state << QStringLiteral(". %1").arg(octal(modeOf(root)));
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QString line = QDir(root).relativeFilePath(path) + QLatin1Char(' ') + octal(modeOf(path));
        // Asked first because isFile follows a link and would have the target's content hashed.
        if (info.isSymLink()) {
            line += QStringLiteral(" -> ") + info.symLinkTarget();
        } else if (info.isFile()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                line += QLatin1Char(' ')
                    + QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        }
        state << line;
    }
    // The iterator promises no order; two states can be compared only once sorted.
    state.sort();
    return state;
}

// One chat message from the logged-in account into its history.
void addHelloMessage()
{
    MessageDef::Message message;
    message.svrmsgid = 1;
    message.msgtime = 1;
    message.fromId = 10001;
    message.toId = 10002;
    message.dataType = 11;
    message.content.text = QStringLiteral("hello");
    IMMsgHistory::instance()->addMessage(message);
}

} // namespace

// The account, crash log and planted link tests drive process-wide singletons against temporary
// folders that are gone when the test function returns. So cleanup resets the history and the
// current user after each row, while the crash log test ends its own singleton. The path test
// needs none of them.
class tst_PrivateFolders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void accountFolderIsTheOwnersOnly_data();
    void accountFolderIsTheOwnersOnly();
    void crashLogFolderIsTheOwnersOnly();
    void plantedHistoryLinksAreRefused_data();
    void plantedHistoryLinksAreRefused();
    void pathsResolveInsideTheirFolderOnly_data();
    void pathsResolveInsideTheirFolderOnly();

private:
    void expectModes(const QList<QPair<QString, int>> &expected);
};

void tst_PrivateFolders::initTestCase()
{
    // A box nobody expects is a failure. QFAIL returns from the lambda alone, so the test is
    // marked failed but the code that raised the box runs on.
    IMMsgHistory::setWarningHandler([](const QString &title, const QString &text) {
        QFAIL(qPrintable(title + QStringLiteral(": ") + text));
    });
}

void tst_PrivateFolders::cleanup()
{
    // Comes a second time after tests that call unInit themselves, and also after tests that set
    // up no history, so unInit has to bear both.
    IMMsgHistory::instance()->unInit();
    VornUserDataMgr::getInstance()->setCurrentUserId(QString());
}

void tst_PrivateFolders::expectModes(const QList<QPair<QString, int>> &expected)
{
    for (const auto &entry : expected)
        QVERIFY2(modeOf(entry.first) == entry.second,
                 qPrintable(QStringLiteral("%1: %2, not %3").arg(entry.first, octal(modeOf(entry.first)),
                                                                  octal(entry.second))));
}

void tst_PrivateFolders::accountFolderIsTheOwnersOnly_data()
{
    QTest::addColumn<int>("mask"); // -1: the program's
    QTest::addColumn<bool>("leftOpen");
    QTest::newRow("new, the program's mask") << -1 << false;
    QTest::newRow("left open, umask 022") << 022 << true;
    // With mask 0 nothing is cut from a requested mode, so 0700 and 0600 have to come from the
    // program itself.
    QTest::newRow("left open, umask 000") << 0 << true;
}

void tst_PrivateFolders::accountFolderIsTheOwnersOnly()
{
    QFETCH(int, mask);
    QFETCH(bool, leftOpen);
    const UmaskScope scope(mask);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    VornUserDataMgr *users = VornUserDataMgr::getInstance();
    users->setBaseDir(base.path());
    users->setRootName(QStringLiteral("qenlora"));
    const QString root = base.filePath(QStringLiteral("qenlora"));
    const QString user = root + QStringLiteral("/Users/10001");
    const QString other = root + QStringLiteral("/Users/10002");
    const QString history = user + QStringLiteral("/history");
    const QString chat = history + QStringLiteral("/chat.db");
    const QString picture = user + QStringLiteral("/imsrc/thumImg/a.png");
    const QString outside = base.filePath(QStringLiteral("outside.txt"));
    QVERIFY(writeFile(outside, 0644));

    if (leftOpen) {
        QVERIFY(makeFolder(history, 0777));
        // Made by the sqlite3 command, so that the program meets an existing database with a table
        // of another kind and not a new file. No output means the command succeeded.
        QCOMPARE(sqlite(chat, QStringLiteral("CREATE TABLE left_over (x INTEGER)")), QString());
        QVERIFY(::chmod(QFile::encodeName(chat).constData(), 0666) == 0);
        QVERIFY(writeFile(history + QStringLiteral("/old.txt"), 0644));
        QVERIFY(writeFile(picture, 0644));
        QVERIFY(writeFile(user + QStringLiteral("/.hidden"), 0664));
        QVERIFY(writeFile(user + QStringLiteral("/indiinfo.json"), 0644));
        QVERIFY(writeFile(other + QStringLiteral("/indiinfo.json"), 0644));
        // Set after the files are written: the helpers create missing parents under the current
        // umask, which gives 0755 with 022 but 0777 with 0.
        for (const QString &folder : {root + QStringLiteral("/Users"), user, other, QFileInfo(picture).path()})
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        // Tightening that followed this link would turn outside.txt from 0644 to 0600, which both
        // mode checks would show.
        QVERIFY(QFile::link(outside, user + QStringLiteral("/link.txt")));
    }

    // The start: every user folder already there is tightened.
    users->getAllUsersDir();
    if (leftOpen) {
        // Account 10002 does not log in here, so its modes can come only from the pass over all
        // user folders.
        expectModes({{root + QStringLiteral("/Users"), 0700}, {other, 0700},
                     {other + QStringLiteral("/indiinfo.json"), 0600}, {outside, 0644}});
        // Made wide again, as by another program during the run: the log-in
        // tightens the account's folder again.
        QVERIFY(::chmod(QFile::encodeName(user).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(picture).constData(), 0644) == 0);
    }

    // The log-in: the account's folder, its chat pictures and its history.
    users->setCurrentUserId(QStringLiteral("10001"));
    QCOMPARE(users->getCurrUserDir(), user);
    const QString pictures = users->getImSrcSourceDir(false);
    IMMsgHistory::instance()->setCachePath(user);
    QVERIFY(QFile::exists(chat));
    addHelloMessage();

    QList<QPair<QString, int>> expected = {{root + QStringLiteral("/Users"), 0700}, {user, 0700},
                                           {pictures, 0700}, {history, 0700}, {chat, 0600}, {outside, 0644}};
    if (leftOpen) {
        expected += {{QFileInfo(picture).path(), 0700}, {picture, 0600}, {history + QStringLiteral("/old.txt"), 0600},
                     {user + QStringLiteral("/.hidden"), 0600}, {user + QStringLiteral("/indiinfo.json"), 0600}};
    }
    expectModes(expected);
    // Ends the program's use of the database before the sqlite3 command reads it, so hello has to
    // come from the file.
    IMMsgHistory::instance()->unInit();
    QCOMPARE(sqlite(chat, QStringLiteral("SELECT msgcontent FROM history_table")), QStringLiteral("hello"));
}

void tst_PrivateFolders::crashLogFolderIsTheOwnersOnly()
{
    // No bits are masked, so the modes expected below are the work of init and not of the umask.
    const UmaskScope scope(0);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QVERIFY(writeFile(base.filePath(QStringLiteral("crash/old.txt")), 0644));
    QVERIFY(::chmod(QFile::encodeName(base.filePath(QStringLiteral("crash"))).constData(), 0777) == 0);
    CrashLogManager::instance()->init(base.path());
    expectModes({{base.filePath(QStringLiteral("crash")), 0700}, {base.filePath(QStringLiteral("crash/old.txt")), 0600}});
    CrashLogManager::instance()->uninit();
}

void tst_PrivateFolders::plantedHistoryLinksAreRefused_data()
{
    QTest::addColumn<QString>("plant");
    QTest::addColumn<QString>("suffix"); // after the user folder's path
    QTest::newRow("history a link to a folder") << QStringLiteral("folder") << QString();
    QTest::newRow("history a link, folder given with a trailing slash") << QStringLiteral("folder")
                                                                         << QStringLiteral("/");
    // The suffix is added to the user folder's path, yet the box must name the history folder with
    // single slashes, as in Users/10001/history, for each of the three spellings.
    QTest::newRow("history a link, two trailing slashes") << QStringLiteral("folder") << QStringLiteral("//");
    // Opening a database through such a link would create chat-taken.db in the other folder, a new
    // line in its treeState.
    QTest::newRow("dangling chat.db link") << QStringLiteral("dangling") << QString();
    // Here a table or row written through the link would change the hash of other.db.
    QTest::newRow("chat.db a link to a database") << QStringLiteral("existing") << QStringLiteral("/");
}

void tst_PrivateFolders::plantedHistoryLinksAreRefused()
{
    QFETCH(QString, plant);
    QFETCH(QString, suffix);
    const UmaskScope scope(022);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString user = base.filePath(QStringLiteral("qenlora/Users/10001"));
    const QString history = user + QStringLiteral("/history");
    const QString elsewhere = base.filePath(QStringLiteral("elsewhere"));
    // Each file and folder in elsewhere ends up wider than the owner's only, so that tightening
    // done through the link would show as a changed mode.
    QVERIFY(writeFile(elsewhere + QStringLiteral("/notes.txt"), 0644));
    QVERIFY(writeFile(elsewhere + QStringLiteral("/deeper/kept.txt"), 0664));
    QVERIFY(::chmod(QFile::encodeName(elsewhere + QStringLiteral("/deeper")).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0755) == 0);
    QCOMPARE(sqlite(elsewhere + QStringLiteral("/other.db"), QStringLiteral("CREATE TABLE mine (x INTEGER)")),
             QString());
    QVERIFY(::chmod(QFile::encodeName(elsewhere + QStringLiteral("/other.db")).constData(), 0644) == 0);
    QVERIFY(makeFolder(user, 0700));
    if (plant == QLatin1String("folder")) {
        QVERIFY(QFile::link(elsewhere, history));
    } else {
        QVERIFY(makeFolder(history, 0700));
        const QString target = plant == QLatin1String("dangling") ? QStringLiteral("/chat-taken.db")
                                                                   : QStringLiteral("/other.db");
        QVERIFY(QFile::link(elsewhere + target, history + QStringLiteral("/chat.db")));
    }
    const QStringList before = treeState(elsewhere);

    QStringList boxes;
    // Collects the boxes in a local list by reference. Nothing may return early until the handler
    // is put back, or cleanup's unInit could reach a handler whose list is gone.
    IMMsgHistory::setWarningHandler([&boxes](const QString &title, const QString &text) { boxes << title + QLatin1Char('|') + text; });
    IMMsgHistory::instance()->setCachePath(user + suffix);
    // A message after the refusal: it must neither reach the linked folder nor bring up a second
    // box.
    addHelloMessage();
    IMMsgHistory::instance()->unInit();
    IMMsgHistory::setWarningHandler([](const QString &title, const QString &text) {
        QFAIL(qPrintable(title + QStringLiteral(": ") + text));
    });

    QCOMPARE(treeState(elsewhere), before);
    QCOMPARE(boxes.size(), 1);
    // The history folder is named even where chat.db is the link. What follows the path is left
    // open.
    QVERIFY2(boxes.first().startsWith(QStringLiteral("聊天记录文件夹无法使用|聊天记录文件夹无法使用：\n") + history
                                      + QStringLiteral("\n")),
             qPrintable(boxes.first()));
}

void tst_PrivateFolders::pathsResolveInsideTheirFolderOnly_data()
{
    QTest::addColumn<QString>("folder"); // below the test's base
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("resolved"); // empty: refused
    const auto row = [](const char *name, const char *folder, const char *path, const char *resolved) {
        QTest::newRow(name) << QString::fromUtf8(folder) << QString::fromUtf8(path) << QString::fromUtf8(resolved);
    };
    row("a file in it", "chat", "chat/a.png", "chat/a.png");
    row("a file deeper, named with a trailing slash", "chat/", "chat/sub//b.png", "chat/sub/b.png");
    row("a link in it to a file in it", "chat", "chat/to-a.png", "chat/a.png");
    row("a link in it to a file elsewhere", "chat", "chat/out.png", "");
    row("a folder link in it to elsewhere", "chat", "chat/away/notes.txt", "");
    row("dots out of it", "chat", "chat/../elsewhere/notes.txt", "");
    // Comparing the beginnings of paths without a closing slash would take chat2/c.png to lie in
    // chat.
    row("a folder whose name starts the same", "chat", "chat2/c.png", "");
    // Inside means below: the folder does not count as lying in itself.
    row("the folder itself", "chat", "chat", "");
    row("a missing file", "chat", "chat/none.png", "");
    row("a missing folder", "none", "none/a.png", "");
    // The folder is resolved as well as the path; otherwise chat/a.png would not be found to lie
    // in linked.
    row("the folder a link: what is in its target", "linked", "linked/a.png", "chat/a.png");
}

// The one check for "stays inside this folder" that the chat pictures and
// the chat history use.
void tst_PrivateFolders::pathsResolveInsideTheirFolderOnly()
{
    QFETCH(QString, folder);
    QFETCH(QString, path);
    QFETCH(QString, resolved);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The temporary folder's path may itself run through a link, and the expected paths must be
    // resolved ones to match.
    const QString base = QFileInfo(dir.path()).canonicalFilePath() + QLatin1Char('/');
    // All rows get the same tree, so notes.txt and c.png do exist, and their refusal is due to
    // where they lie.
    for (const char *file : {"chat/a.png", "chat/sub/b.png", "chat2/c.png", "elsewhere/notes.txt"})
        QVERIFY(writeFile(base + QLatin1String(file), 0600));
    QVERIFY(QFile::link(base + QStringLiteral("chat/a.png"), base + QStringLiteral("chat/to-a.png")));
    QVERIFY(QFile::link(base + QStringLiteral("elsewhere/notes.txt"), base + QStringLiteral("chat/out.png")));
    QVERIFY(QFile::link(base + QStringLiteral("elsewhere"), base + QStringLiteral("chat/away")));
    QVERIFY(QFile::link(base + QStringLiteral("chat"), base + QStringLiteral("linked")));
    // An empty column has to become an empty string, because base with nothing added would name
    // the base folder.
    QCOMPARE(PrivateFiles::resolvedInside(base + folder, base + path), resolved.isEmpty() ? QString() : base + resolved);
}

QTEST_GUILESS_MAIN(tst_PrivateFolders)
#include "tst_privatefolders.moc"
