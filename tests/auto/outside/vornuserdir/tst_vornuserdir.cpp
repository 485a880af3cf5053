/*
 * Checks where the user data manager places its folders and how the JSON helpers treat good and
 * bad files, all on real files below one temporary folder. The manager is a singleton, so its base
 * folder, root name and user id are set again before each test function and data row. The folder
 * itself is shared by them, and files written by one remain for the next.
 */
#include "vorndirhelper.h"
#include "vornuserdatamgr.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

class tst_VornUserDir : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void foldersLieBelowTheRoot();
    void hostileUserIdStaysInsideTheRoot();
    void jsonRoundTrip();
    void readJsonRejectsBadFiles_data();
    void readJsonRejectsBadFiles();
    void saveJsonReportsFailure();

private:
    // Lives as long as the test object; its destructor removes the folder and what the tests
    // wrote.
    QTemporaryDir m_dir;
};

void tst_VornUserDir::init()
{
    QVERIFY(m_dir.isValid());
    VornUserDataMgr::getInstance()->setBaseDir(m_dir.path());
    VornUserDataMgr::getInstance()->setRootName(QStringLiteral("qenlora"));
    // Clears the id an earlier test left in the singleton.
    VornUserDataMgr::getInstance()->setCurrentUserId(QString());
}

void tst_VornUserDir::foldersLieBelowTheRoot()
{
    auto *mgr = VornUserDataMgr::getInstance();
    const QString all = mgr->getAllUsersDir();
    QVERIFY(all.endsWith(QLatin1Char('/')));
    QVERIFY(all.startsWith(m_dir.path() + QStringLiteral("/qenlora/")));
    QVERIFY(QDir(all).exists());

    mgr->setCurrentUserId(QStringLiteral("10086"));
    const QString user = mgr->getCurrUserDir();
    QVERIFY(!user.endsWith(QLatin1Char('/')));
    QVERIFY(user.endsWith(QStringLiteral("/10086")));
    QVERIFY(QDir(user).exists());
    // The flag decides only the trailing slash, which callers need to know before appending a file
    // name.
    QCOMPARE(mgr->getImSrcSourceDir(true), mgr->getImSrcSourceDir(false) + QLatin1Char('/'));
}

void tst_VornUserDir::hostileUserIdStaysInsideTheRoot()
{
    auto *mgr = VornUserDataMgr::getInstance();
    for (const char *id : {"../../etc", "..", "a/b", ""}) {
        mgr->setCurrentUserId(QString::fromLatin1(id));
        // Resolving the dots first matters: root/qenlora/Users/../../etc begins with the right
        // prefix as text, yet resolves to root/etc. The slash ending the prefix also rules out the
        // bare Users folder, so an empty id must still give a folder below it.
        const QString dir = QDir::cleanPath(mgr->getCurrUserDir());
        QVERIFY2(dir.startsWith(m_dir.path() + QStringLiteral("/qenlora/Users/")), qPrintable(dir));
    }
}

void tst_VornUserDir::jsonRoundTrip()
{
    // Nothing here creates sub/dir, so saving has to make the missing folders.
    const QString path = m_dir.filePath(QStringLiteral("sub/dir/x.json"));
    QJsonDocument doc(QJsonObject{{QStringLiteral("show"), false}});
    QVERIFY(VornDirHelper::saveJson(doc, path));
    QJsonDocument back;
    QVERIFY(VornDirHelper::readJson(back, path));
    QCOMPARE(back, doc);
}

void tst_VornUserDir::readJsonRejectsBadFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("truncated") << QByteArray("{\"a\":");
    QTest::newRow("plain text") << QByteArray("hello");
}

void tst_VornUserDir::readJsonRejectsBadFiles()
{
    QFETCH(QByteArray, content);
    const QString path = m_dir.filePath(QStringLiteral("bad.json"));
    QFile f(path);
    // The rows reuse one file name, so the content of the row before must go.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    // Filled beforehand to show that a failed read leaves the caller's document as it was.
    QJsonDocument doc(QJsonObject{{QStringLiteral("kept"), 1}});
    QVERIFY(!VornDirHelper::readJson(doc, path));
    QCOMPARE(doc.object().value(QStringLiteral("kept")).toInt(), 1);
    QVERIFY(!VornDirHelper::readJson(doc, m_dir.filePath(QStringLiteral("missing.json"))));
}

void tst_VornUserDir::saveJsonReportsFailure()
{
    // A regular file where the folder should be.
    const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QJsonDocument doc(QJsonObject{{QStringLiteral("a"), 1}});
    // No folder can be made below a regular file, so this fails whatever the permissions.
    QVERIFY(!VornDirHelper::saveJson(doc, blocker + QStringLiteral("/x.json")));
    // Removing a folder that does not exist counts as success.
    QVERIFY(VornDirHelper::removeDirs(m_dir.filePath(QStringLiteral("nothing-here"))));
}

QTEST_GUILESS_MAIN(tst_VornUserDir)
#include "tst_vornuserdir.moc"
