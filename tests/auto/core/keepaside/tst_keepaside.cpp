// A file the program cannot use is kept beside itself under a stamped name:
// a file's bytes and mode, a folder with what it holds and a link as it
// is; a name already taken gets a number; a database's journals go along;
// where nothing can be moved nothing is, and the caller hears so.
#include "privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened yields a marker instead of an empty array, so a comparison with an
// empty file's bytes cannot pass because the file is missing.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Uses lstat so that a link reports itself; stat would follow it and fail on a dangling one. The
// result carries the type bits along with the permissions, so 0 can only mean that the entry could
// not be looked up.
mode_t modeOf(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// QDir::System is what makes a dangling link show up in the list; without it the link row would
// find an empty folder.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Anchored at both ends: the plain stamp matches, for example
// settings.json.damaged-20190315-150000, while a name with a number added after it does not.
const QRegularExpression kStamped(QStringLiteral("^settings\\.json\\.damaged-\\d{8}-\\d{6}$"));

} // namespace

class tst_KeepAside : public QObject
{
    Q_OBJECT

private slots:
    void keptAsItWas_data();
    void keptAsItWas();
    void takenNameGetsANumber();
    void companionsGoAlong();
    void nothingThereMovesNothing();
    void unmovableStaysAndSaysSo();
};

void tst_KeepAside::keptAsItWas_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("random bytes") << "bytes";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("no read right") << "unreadable";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a dangling link") << "link";
}

void tst_KeepAside::keptAsItWas()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    QByteArray bytes;
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
        QVERIFY(writeFile(path + QStringLiteral("/inner"), "inside"));
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), path));
    } else {
        if (kind == QLatin1String("bytes")) {
            // 37 is odd, so the steps run through all 256 byte values, zero included, before they
            // repeat: 11, 48, 85 and so on. The content is the same in each run.
            for (int i = 0; i < 3000; ++i)
                bytes.append(char((i * 37 + 11) % 256));
        }
        QVERIFY(writeFile(path, bytes));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), kind == QLatin1String("unreadable") ? 0 : 0640), 0);
    }
    const mode_t mode = modeOf(path);

    const QString aside = PrivateFiles::keepAside(path);
    QVERIFY(!aside.isEmpty());
    QCOMPARE(QFileInfo(aside).path(), QFileInfo(path).path());
    QVERIFY2(kStamped.match(QFileInfo(aside).fileName()).hasMatch(), qPrintable(aside));
    // One entry in all: the old name is gone and no copy or helper file is left next to the kept
    // one.
    QCOMPARE(entries(dir.path()), QStringList{QFileInfo(aside).fileName()});
    QCOMPARE(modeOf(aside), mode);
    if (kind == QLatin1String("folder")) {
        QCOMPARE(bytesOf(aside + QStringLiteral("/inner")), QByteArray("inside"));
    } else if (kind == QLatin1String("link")) {
        QCOMPARE(QFileInfo(aside).symLinkTarget(), dir.filePath(QStringLiteral("nowhere")));
    } else {
        // Only after the mode was compared: the unreadable row has mode 0, and bytesOf needs the
        // read right back.
        QCOMPARE(::chmod(QFile::encodeName(aside).constData(), 0600), 0);
        QCOMPARE(bytesOf(aside), bytes);
    }
}

void tst_KeepAside::takenNameGetsANumber()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    QStringList kept;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(writeFile(path, QByteArray::number(i)));
        kept << PrivateFiles::keepAside(path);
        QVERIFY(!kept.last().isEmpty());
    }
    // Three within a second or two: every one of them is still there, each
    // under a name of its own.
    QCOMPARE(QSet<QString>(kept.begin(), kept.end()).size(), 3);
    // The digits tell the files apart: a rename that replaced an earlier file would leave a later
    // digit where 0 or 1 is expected. The test also holds when the clock moves on between calls,
    // since it asks for distinct names and not for a number.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(bytesOf(kept.at(i)), QByteArray::number(i));
    QCOMPARE(entries(dir.path()).size(), 3);
}

void tst_KeepAside::companionsGoAlong()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("chat.db"));
    QVERIFY(writeFile(path, "db"));
    QVERIFY(writeFile(path + QStringLiteral("-wal"), "wal"));
    // Just the -wal exists here; the two other suffixes show that a missing companion does not
    // fail the call.
    const QStringList suffixes{QStringLiteral("-wal"), QStringLiteral("-journal"), QStringLiteral("-shm")};
    const QString first = PrivateFiles::keepAside(path, suffixes);
    QVERIFY(!first.isEmpty());
    QCOMPARE(bytesOf(first), QByteArray("db"));
    QCOMPARE(bytesOf(first + QStringLiteral("-wal")), QByteArray("wal"));
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
    QVERIFY(!QFileInfo::exists(first + QStringLiteral("-journal")));

    QVERIFY(writeFile(path, "db2"));
    // Frees the first name itself but leaves its -wal behind. Were db2 to take that name, it would
    // stand beside the write-ahead log of a different database.
    QVERIFY(QFile::rename(first, dir.filePath(QStringLiteral("elsewhere"))));
    const QString second = PrivateFiles::keepAside(path, suffixes);
    // Its "-wal" is still under the first name, which therefore stays taken.
    QVERIFY(!second.isEmpty());
    QVERIFY(second != first);
    QCOMPARE(bytesOf(second), QByteArray("db2"));
    QCOMPARE(bytesOf(first + QStringLiteral("-wal")), QByteArray("wal"));
}

void tst_KeepAside::nothingThereMovesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(PrivateFiles::keepAside(dir.filePath(QStringLiteral("settings.json"))), QString());
    QCOMPARE(PrivateFiles::keepAside(QString()), QString());
    QCOMPARE(entries(dir.path()), QStringList());
}

void tst_KeepAside::unmovableStaysAndSaysSo()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A name too long for the file system once stamped: the rename fails.
    const QString name = QString(240, QLatin1Char('s'));
    // 240 characters fit the usual limit of 255 bytes, but the stamp matched by kStamped adds 24
    // (.damaged- is 9, the digits and their hyphen 15), which makes 264.
    const QString path = dir.filePath(name);
    QVERIFY(writeFile(path, "damaged"));
    QCOMPARE(PrivateFiles::keepAside(path), QString());
    QCOMPARE(bytesOf(path), QByteArray("damaged"));
    QCOMPARE(entries(dir.path()), QStringList{name});
}

QTEST_GUILESS_MAIN(tst_KeepAside)
#include "tst_keepaside.moc"
