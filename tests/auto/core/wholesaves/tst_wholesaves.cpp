// A file the program rewrites whole on a real disk that is full or
// read-only: the save says it failed and why, the old file is still there
// byte for byte, no temporary is left beside it; and the start-up check of
// a folder fails there too, where the folder itself exists. A file made on
// a disk with room is the owner's only under the program's mask.
#include "jsonbinding/vornjsonobject.h"
#include "jsonfiles.h"
#include "privatefiles.h"
#include "smalldisk.h"
#include "vorndirhelper.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <sys/stat.h>

namespace {

constexpr int kDiskKb = 1024;

// About as large as a user's settings file, and below Qt's write buffer:
// the bytes reach the disk only at the flush.
QJsonObject settings(int seed)
{
    QJsonArray rows;
    for (int i = 0; i < 120; ++i)
        rows.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("指标%1-%2").arg(seed).arg(i)},
                                {QStringLiteral("period"), i + seed}});
    return QJsonObject{{QStringLiteral("Indi"), rows}};
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using Save = std::function<bool(const QString &path, const QJsonObject &object, QString *reason)>;

} // namespace

Q_DECLARE_METATYPE(SmallDisk::State)
Q_DECLARE_METATYPE(Save)

class tst_WholeSaves : public QObject
{
    Q_OBJECT

private slots:
    void failedSaveLeavesTheOldFile_data();
    void failedSaveLeavesTheOldFile();
    void newFileIsTheOwnersOnly();
};

void tst_WholeSaves::failedSaveLeavesTheOldFile_data()
{
    QTest::addColumn<SmallDisk::State>("state");
    QTest::addColumn<Save>("save");
    const Save whole = [](const QString &path, const QJsonObject &object, QString *reason) {
        return PrivateFiles::saveWhole(path, QJsonDocument(object).toJson(), reason);
    };
    const Save jsonObject = [](const QString &path, const QJsonObject &object, QString *reason) {
        return VornJsonObject(object).saveToFile(path, true, reason);
    };
    const Save jsonFile = [](const QString &path, const QJsonObject &object, QString *reason) {
        return JsonFiles::saveWhole(path, QJsonDocument(object), reason);
    };
    const Save dirHelper = [](const QString &path, const QJsonObject &object, QString *reason) {
        QJsonDocument doc(object);
        return VornDirHelper::saveJson(doc, path, reason);
    };
    const QList<QPair<const char *, Save>> savers = {{"saveWhole", whole},
                                                     {"settings file", jsonObject},
                                                     {"cache table", jsonFile},
                                                     {"user-folder stand-in", dirHelper}};
    for (const auto &saver : savers) {
        QTest::addRow("full disk, %s", saver.first) << SmallDisk::Full << saver.second;
        QTest::addRow("read-only disk, %s", saver.first) << SmallDisk::ReadOnly << saver.second;
    }
}

void tst_WholeSaves::failedSaveLeavesTheOldFile()
{
    QFETCH(SmallDisk::State, state);
    QFETCH(Save, save);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SmallDisk disk;
    const QString root = dir.filePath(QStringLiteral("disk"));
    if (!disk.mount(root, kDiskKb))
        QSKIP(qPrintable(QStringLiteral("no small disk of the test's own: %1").arg(disk.errorString())));
    const QString folder = root + QStringLiteral("/Users/10001");
    const QString path = folder + QStringLiteral("/indiinfo.json");
    QVERIFY(PrivateFiles::makeFolder(folder));
    QVERIFY(PrivateFiles::saveWhole(path, QJsonDocument(settings(1)).toJson()));
    const QByteArray old = bytesOf(path);
    QVERIFY(old.size() > 4096);
    QVERIFY2(disk.setState(state), qPrintable(disk.errorString()));

    QString reason;
    QVERIFY(!save(path, settings(2), &reason));
    QVERIFY(!reason.isEmpty());
    QCOMPARE(bytesOf(path), old);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("indiinfo.json")});

    // The start-up check sees it, where the folder exists.
    QString why;
    QVERIFY(!PrivateFiles::canWriteIn(folder, &why));
    QVERIFY(!why.isEmpty());
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("indiinfo.json")});

    // With room again, the same save goes through.
    QVERIFY2(disk.makeRoom(), qPrintable(disk.errorString()));
    QVERIFY(PrivateFiles::canWriteIn(folder));
    QVERIFY(save(path, settings(2), nullptr));
    QCOMPARE(QJsonDocument::fromJson(bytesOf(path)).object(), settings(2));
}

void tst_WholeSaves::newFileIsTheOwnersOnly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const mode_t before = ::umask(022);
    PrivateFiles::applyProgramMask();
    const QString path = dir.filePath(QStringLiteral("favGuide.json"));
    const bool saved = PrivateFiles::saveWhole(path, "{\"show\": true}\n");
    ::umask(before);
    QVERIFY(saved);
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
}

QTEST_MAIN(tst_WholeSaves)
#include "tst_wholesaves.moc"
