// Resource fetches against a real HTTP server on 127.0.0.1 that counts GETs
// and against the chat file server peer.

#include "resource/resourcehelper.h"
#include "resource/resourcefolder.h"

#include "httpclient/replylimit.h"
#include "imhttprequest/imhttprequest.h"
#include "picturecost.h"
#include "privatefiles.h"
#include "pythonpeer.h"
#include "threadcpu.h"
#include "threadpool/threadpool.h"
#include "vornuserdatamgr.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// A folder of the test's own in memory (/dev/shm) where the machine has
// one, else in the temporary folder. A hundred thousand files of an earlier
// run are made and removed there at the cost of the CPU alone; on the disk
// the journal's writes for them queue behind every other process's, and a
// busy machine's builds stretched the same work from seconds to minutes.
QString memoryFolderTemplate(const QString &name)
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString base = shm.isDir() && shm.isWritable() ? shm.absoluteFilePath() : QDir::tempPath();
    return base + QStringLiteral("/tst_resourcehelper-%1-XXXXXX").arg(name);
}

} // namespace

class TstResourceHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void threeUrlsOneFailing();
    void cachedUrlIsNotFetchedAgain();
    void slowAnswerFails();
    void floodedAddressesFailAndLeaveNoFile();
    void fiftyLargeHeadIconsAreRefused();
    void resourceFolderKeepsItsBound();
    void folderOfTinyIconsIsBoundedInFiles();
    void folderBounds_data();
    void folderBounds();
    void savesCostTheSameHoweverFullTheFolderWas();
    void compressedHeadIconIsRefused_data();
    void compressedHeadIconIsRefused();
    void sameLastSegmentKeepsTwoFiles();
    void unsafeNamesFailWithoutGet_data();
    void unsafeNamesFailWithoutGet();
    void unwritableFolderFailsAndIsNotCached();
    void plantedLinkInTheFolderIsRefused();
    void emptyListsNeverCallBack();
    void cancelledRequestDoesNotCallBack();
    void destructorWaitsForRunningFetches();
    void destructorWaitIsBounded();
    void onlyHttpUrlsAreFetched_data();
    void onlyHttpUrlsAreFetched();
    void idsSkipAllOnes();
    void attachmentsLandInTheirFolders();

private:
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }
    QJsonObject stats();
    int getCount(const QString &path) { return stats().value(path).toObject().value("count").toInt(); }

    QTemporaryDir m_base{memoryFolderTemplate(QStringLiteral("base"))};
    QTemporaryDir m_served;
    QProcess m_server;
    QProcess m_fileServer;
    quint16 m_port = 0;
    quint16 m_filePort = 0;
    std::unique_ptr<ResourceHelper> m_helper;
};

void TstResourceHelper::initTestCase()
{
    QVERIFY(m_base.isValid());
    QVERIFY(m_served.isValid());
    VornUserDataMgr::getInstance()->setBaseDir(m_base.path());
    VornUserDataMgr::getInstance()->setCurrentUserId(QStringLiteral("77"));
    ThreadPool::GetInstance()->Init(4);
    m_port = PythonPeer::start(m_server, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/resource_server.py"));
    QVERIFY(m_port != 0);
    m_filePort = PythonPeer::start(m_fileServer, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/chat_file_server.py"),
                                   {QStringLiteral("--folder"), m_served.path()});
    QVERIFY(m_filePort != 0);
}

void TstResourceHelper::init()
{
    m_helper.reset(new ResourceHelper);
    m_helper->init();
    QDir(m_helper->resourceDir()).removeRecursively();
    QDir().mkpath(m_helper->resourceDir());
}

void TstResourceHelper::cleanupTestCase()
{
    m_helper.reset();
    ThreadPool::GetInstance()->UnInit();
    PythonPeer::stop(m_server);
    PythonPeer::stop(m_fileServer);
}

QJsonObject TstResourceHelper::stats()
{
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(url("/stats")))));
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    if (!done.wait(5000))
        return {};
    return QJsonDocument::fromJson(reply->readAll()).object();
}

void TstResourceHelper::threeUrlsOneFailing()
{
    const QVector<QString> urls = {url("/ok/one.png"), url("/fail/two.png"), url("/ok/three.png")};
    QList<unsigned int> calls;
    bool onGuiThread = true;
    const unsigned int id = m_helper->downLoadFile(urls, [&](unsigned int reqId) {
        calls.append(reqId);
        onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
    });
    QVERIFY(id != ResourceHelper::kNoRequest);
    QTRY_COMPARE_WITH_TIMEOUT(calls.size(), 1, 10000);
    QTest::qWait(200);
    QCOMPARE(calls, QList<unsigned int>{id});
    QVERIFY(onGuiThread);

    const QJsonObject served = stats();
    for (const QString &path : {QStringLiteral("/ok/one.png"), QStringLiteral("/ok/three.png")}) {
        const QString local = m_helper->getFileByUrl(url(path));
        QVERIFY2(local.startsWith(m_helper->resourceDir() + "/"), qPrintable(local));
        QCOMPARE(sha256Of(local), served.value(path).toObject().value("sha256").toString().toLatin1());
    }
    QVERIFY(m_helper->getFileByUrl(urls.at(1)).isEmpty());
    // Nothing but the two pictures: no file for the failure, no temporary left over.
    QCOMPARE(QDir(m_helper->resourceDir()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TstResourceHelper::cachedUrlIsNotFetchedAgain()
{
    const QString path = QStringLiteral("/ok/cached.png");
    int calls = 0;
    m_helper->downLoadFile({url(path)}, [&](unsigned int) { ++calls; });
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 10000);
    const QString local = m_helper->getFileByUrl(url(path));
    QVERIFY(!local.isEmpty());
    m_helper->downLoadFile({url(path)}, [&](unsigned int) { ++calls; });
    QTRY_COMPARE_WITH_TIMEOUT(calls, 2, 10000);
    QCOMPARE(m_helper->getFileByUrl(url(path)), local);
    QCOMPARE(getCount(path), 1);
}

void TstResourceHelper::slowAnswerFails()
{
    const QString path = QStringLiteral("/slow/late.png");
    int calls = 0;
    QElapsedTimer clock;
    clock.start();
    m_helper->downLoadFile({url(path)}, [&](unsigned int) { ++calls; });
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 10000);
    QVERIFY(clock.elapsed() < 3900);
    QVERIFY(m_helper->getFileByUrl(url(path)).isEmpty());
    QVERIFY(QDir(m_helper->resourceDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Four head icons at once from a server that answers a gigabyte for each,
// two with a declared length and two without: each fails at its limit,
// nothing is left in the folder and the memory taken stays near the limits
// (the four answers whole would be 4 GiB).
void TstResourceHelper::floodedAddressesFailAndLeaveNoFile()
{
    QProcess flood;
    const quint16 port = PythonPeer::start(flood, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/flood_http_server.py"));
    QVERIFY(port != 0);
    QVector<QString> urls;
    for (int i = 0; i < 4; ++i) {
        urls << QStringLiteral("http://127.0.0.1:%1/flood?size=%2&length=%3&tag=head%4")
                    .arg(port)
                    .arg(qint64(1) << 30)
                    .arg(i % 2)
                    .arg(i);
    }
    int calls = 0;
    const PictureCost::Cost cost = PictureCost::measure([&] {
        m_helper->downLoadFile(urls, [&](unsigned int) { ++calls; });
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 20000);
    });
    PythonPeer::stop(flood);
    qInfo("four flooded head icons: peak grew %lld KiB in %lld ms", cost.peakGrowthKiB, cost.elapsedMs);
    QCOMPARE(calls, 1);
    for (const QString &each : urls)
        QVERIFY(m_helper->getFileByUrl(each).isEmpty());
    QVERIFY(QDir(m_helper->resourceDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Each fetch holds at most its limit, and for a moment the copy a
    // growing buffer makes of it.
    QVERIFY2(cost.peakGrowthKiB < 4 * 3 * ResourceHelper::kMaxHeadIconBytes / 1024 + 64 * 1024,
             QByteArray::number(cost.peakGrowthKiB));
}

namespace {

// The process's own noise in a peak measure (thread stacks, the sanitizer's
// bookkeeping).
constexpr qint64 kNoiseKiB = 16 * 1024;

qint64 folderBytes(const QString &dir)
{
    qint64 total = 0;
    for (const QFileInfo &file : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden))
        total += file.size();
    return total;
}

QVector<QString> floodIcons(quint16 port, int count, qint64 size, const QString &tag)
{
    QVector<QString> urls;
    for (int i = 0; i < count; ++i) {
        urls << QStringLiteral("http://127.0.0.1:%1/flood/%2%3.png?size=%4&length=%5&tag=%2%3")
                    .arg(port)
                    .arg(tag)
                    .arg(i)
                    .arg(size)
                    .arg(i % 2);
    }
    return urls;
}

} // namespace

// Fifty head icons of 30 MiB, half with a declared length: a head icon has
// a limit of its own, so none is kept and the folder stays empty.
void TstResourceHelper::fiftyLargeHeadIconsAreRefused()
{
    QProcess flood;
    const quint16 port = PythonPeer::start(flood, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/flood_http_server.py"));
    QVERIFY(port != 0);
    const QVector<QString> urls = floodIcons(port, 50, 30LL * 1024 * 1024, QStringLiteral("large"));
    int calls = 0;
    m_helper->downLoadFile(urls, [&](unsigned int) { ++calls; });
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 60000);
    PythonPeer::stop(flood);
    for (const QString &each : urls)
        QVERIFY2(m_helper->getFileByUrl(each).isEmpty(), qPrintable(each));
    QCOMPARE(QDir(m_helper->resourceDir()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Fifty icons that each fit their limit but together not the folder's: the
// oldest go, what is left fits, and the cache names only files that are there.
void TstResourceHelper::resourceFolderKeepsItsBound()
{
    QProcess flood;
    const quint16 port = PythonPeer::start(flood, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/flood_http_server.py"));
    QVERIFY(port != 0);
    const QVector<QString> urls = floodIcons(port, 50, 1024 * 1024, QStringLiteral("fits"));
    int calls = 0;
    m_helper->downLoadFile(urls, [&](unsigned int) { ++calls; });
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 60000);
    PythonPeer::stop(flood);
    const qint64 kept = folderBytes(m_helper->resourceDir());
    qInfo("resource folder keeps %lld bytes", kept);
    QVERIFY2(kept <= ResourceHelper::kMaxResourceFolderBytes, QByteArray::number(kept));
    QVERIFY(kept > 0);
    int cached = 0;
    for (const QString &each : urls) {
        const QString local = m_helper->getFileByUrl(each);
        if (local.isEmpty())
            continue;
        ++cached;
        QVERIFY2(QFileInfo::exists(local), qPrintable(local));
    }
    QCOMPARE(qint64(cached), kept / (1024 * 1024));
}

namespace {

// Every entry of dir but . and ..; readdir, as QDir would stat each one.
int entriesIn(const QString &dir)
{
    DIR *d = ::opendir(QFile::encodeName(dir).constData());
    if (!d)
        return -1;
    int n = 0;
    while (const dirent *e = ::readdir(d)) {
        if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0)
            ++n;
    }
    ::closedir(d);
    return n;
}

// count files of one byte in dir, as an earlier run could have left them:
// "old<n>", each changed a second after the one before, the first of them
// a day ago.
bool makeTinyFiles(const QString &dir, int count)
{
    const qint64 dayAgo = QDateTime::currentSecsSinceEpoch() - 24 * 3600;
    for (int i = 0; i < count; ++i) {
        const QByteArray path = QFile::encodeName(dir + QStringLiteral("/old%1").arg(i, 6, 10, QLatin1Char('0')));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, "x", 1) == 1;
        const timespec times[2] = {{time_t(dayAgo + i), 0}, {time_t(dayAgo + i), 0}};
        const bool dated = ::futimens(fd, times) == 0;
        if (::close(fd) != 0 || !written || !dated)
            return false;
    }
    return true;
}

constexpr int kEarlierRunFiles = 100000;

} // namespace

// An earlier run left a hundred thousand one-byte icons, well under the
// byte bound: once the program saves an icon, the folder holds no more
// files than its bound, the newest of them, the icon among them.
void TstResourceHelper::folderOfTinyIconsIsBoundedInFiles()
{
    QVERIFY(makeTinyFiles(m_helper->resourceDir(), kEarlierRunFiles));
    const QString path = QStringLiteral("/ok/after-many.png");
    int calls = 0;
    m_helper->downLoadFile({url(path)}, [&](unsigned int) { ++calls; });
    // The one save that lists the folder and removes what is over its bound.
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 180000);
    const QString local = m_helper->getFileByUrl(url(path));
    QVERIFY(QFileInfo::exists(local));
    QCOMPARE(entriesIn(m_helper->resourceDir()), ResourceHelper::kMaxResourceFolderFiles);
    const QDir folder(m_helper->resourceDir());
    // The newest of the earlier ones stay, the oldest went.
    QVERIFY(folder.exists(QStringLiteral("old%1").arg(kEarlierRunFiles - 1, 6, 10, QLatin1Char('0'))));
    QVERIFY(folder.exists(
        QStringLiteral("old%1").arg(kEarlierRunFiles - ResourceHelper::kMaxResourceFolderFiles + 1, 6, 10, QLatin1Char('0'))));
    QVERIFY(!folder.exists(
        QStringLiteral("old%1").arg(kEarlierRunFiles - ResourceHelper::kMaxResourceFolderFiles, 6, 10, QLatin1Char('0'))));
}

void TstResourceHelper::folderBounds_data()
{
    constexpr qint64 block = ResourceFolder::kBlockBytes;
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("maxFiles");
    QTest::addColumn<QVector<qint64>>("saves"); // sizes, oldest first
    QTest::addColumn<int>("kept");             // the newest that stay
    QTest::addColumn<qint64>("counted");
    QTest::newRow("one-byte files count a block each")
        << 10 * block << 100 << QVector<qint64>(20, 1) << 10 << 10 * block;
    QTest::newRow("empty files too") << 4 * block << 100 << QVector<qint64>(6, 0) << 4 << 4 * block;
    QTest::newRow("a byte past a block counts two")
        << 6 * block << 100 << QVector<qint64>{block + 1, block + 1, block + 1, block + 1} << 3 << 6 * block;
    QTest::newRow("the file bound") << 1000 * block << 5 << QVector<qint64>(8, 100) << 5 << 5 * block;
    QTest::newRow("the newest stays, however large")
        << 4 * block << 100 << QVector<qint64>{1, 1, 10 * block} << 1 << 10 * block;
    QTest::newRow("within both") << 8 * block << 8 << QVector<qint64>{1, block, 2 * block} << 3 << 4 * block;
}

// What a folder keeps as its files are saved one by one: each counted as
// its blocks, the oldest going first, the one just saved never.
void TstResourceHelper::folderBounds()
{
    QFETCH(qint64, maxBytes);
    QFETCH(int, maxFiles);
    QFETCH(QVector<qint64>, saves);
    QFETCH(int, kept);
    QFETCH(qint64, counted);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ResourceFolder folder(maxBytes, maxFiles);
    QStringList names;
    for (int i = 0; i < saves.size(); ++i) {
        const QString path = dir.filePath(QStringLiteral("icon%1.png").arg(i));
        QVERIFY(PrivateFiles::saveWhole(path, QByteArray(int(saves.at(i)), 'p')));
        folder.saved(dir.path(), path, saves.at(i));
        names << QFileInfo(path).fileName();
    }
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    std::sort(left.begin(), left.end(), [](const QString &a, const QString &b) {
        return a.mid(4).section(QLatin1Char('.'), 0, 0).toInt() < b.mid(4).section(QLatin1Char('.'), 0, 0).toInt();
    });
    QCOMPARE(left, names.mid(names.size() - kept));
    QCOMPARE(folder.fileCount(), kept);
    QCOMPARE(folder.countedTotal(), counted);
}

// A save into a folder that an earlier run filled with a hundred thousand
// files costs what it costs in one of a hundred: the folder is listed once,
// never at each save.
void TstResourceHelper::savesCostTheSameHoweverFullTheFolderWas()
{
    constexpr int kSaves = 50;
    QTemporaryDir full(memoryFolderTemplate(QStringLiteral("full")));
    QTemporaryDir light(memoryFolderTemplate(QStringLiteral("light")));
    QVERIFY(full.isValid() && light.isValid());
    QVERIFY(makeTinyFiles(full.path(), kEarlierRunFiles));
    QVERIFY(makeTinyFiles(light.path(), 100));
    ResourceFolder fullFolder(ResourceHelper::kMaxResourceFolderBytes, ResourceHelper::kMaxResourceFolderFiles);
    ResourceFolder lightFolder(ResourceHelper::kMaxResourceFolderBytes, ResourceHelper::kMaxResourceFolderFiles);
    const QByteArray icon(2000, 'i');
    const auto save = [&](ResourceFolder &folder, const QTemporaryDir &dir, const QString &name) {
        const QString path = dir.filePath(name);
        if (PrivateFiles::saveWhole(path, icon))
            folder.saved(dir.path(), path, icon.size());
    };
    // The first save of each lists its folder.
    const qint64 listMs = ThreadCpu::msOf([&] { save(fullFolder, full, QStringLiteral("first.png")); });
    save(lightFolder, light, QStringLiteral("first.png"));
    std::vector<qint64> fullNs;
    std::vector<qint64> lightNs;
    // Interleaved, so that whatever the machine does meanwhile falls on both.
    for (int i = 0; i < kSaves; ++i) {
        const QString name = QStringLiteral("icon%1.png").arg(i);
        fullNs.push_back(ThreadCpu::nsOf([&] { save(fullFolder, full, name); }));
        lightNs.push_back(ThreadCpu::nsOf([&] { save(lightFolder, light, name); }));
    }
    // The median save: a busy machine makes a few saves of either folder
    // dear (the kernel's work for them counts as the thread's), while a
    // save that lists the folder of 4,096 files again costs milliseconds
    // each time.
    const auto median = [](std::vector<qint64> ns) {
        std::nth_element(ns.begin(), ns.begin() + ns.size() / 2, ns.end());
        return ns[ns.size() / 2];
    };
    const qint64 fullMedian = median(fullNs);
    const qint64 lightMedian = median(lightNs);
    qInfo("first save among %d files: %lld ms; the median of %d saves: %lld us there, %lld us in a folder of 100",
          kEarlierRunFiles, listMs, kSaves, fullMedian / 1000, lightMedian / 1000);
    QCOMPARE(entriesIn(full.path()), ResourceHelper::kMaxResourceFolderFiles);
    QCOMPARE(entriesIn(light.path()), 100 + 1 + kSaves);
    QVERIFY2(fullMedian <= 3 * lightMedian + 100000,
             qPrintable(QStringLiteral("%1 us against %2 us").arg(fullMedian / 1000.0).arg(lightMedian / 1000.0)));
}

void TstResourceHelper::compressedHeadIconIsRefused_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("declared");
    QTest::addColumn<qint64>("inflated");
    for (const char *encoding : {"gzip", "deflate"}) {
        for (const bool declared : {true, false}) {
            const char *length = declared ? "declared length" : "chunked";
            QTest::addRow("%s bomb, %s", encoding, length) << QString::fromLatin1(encoding) << declared
                                                           << qint64(256) * 1024 * 1024;
            QTest::addRow("small %s, %s", encoding, length) << QString::fromLatin1(encoding) << declared
                                                            << qint64(4096);
        }
    }
}

// A head icon that comes compressed, though asked for as stored, is not
// kept, whatever it inflates to, and costs at most its limit and the
// read-ahead buffer.
void TstResourceHelper::compressedHeadIconIsRefused()
{
    QFETCH(QString, encoding);
    QFETCH(bool, declared);
    QFETCH(qint64, inflated);
    QProcess peer;
    const quint16 port = PythonPeer::start(peer, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/compressed_http_server.py"));
    QVERIFY(port != 0);
    const QString address = QStringLiteral("http://127.0.0.1:%1/head.png?enc=%2&inflated=%3&length=%4")
                                .arg(port)
                                .arg(encoding)
                                .arg(inflated)
                                .arg(declared ? 1 : 0);
    int calls = 0;
    const PictureCost::Cost cost = PictureCost::measure([&] {
        m_helper->downLoadFile({address}, [&](unsigned int) { ++calls; });
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 20000);
    });
    PythonPeer::stop(peer);
    qInfo("compressed head icon: peak grew %lld KiB in %lld ms", cost.peakGrowthKiB, cost.elapsedMs);
    QCOMPARE(calls, 1);
    QVERIFY(m_helper->getFileByUrl(address).isEmpty());
    QCOMPARE(QDir(m_helper->resourceDir()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY2(cost.peakGrowthKiB
                 < (ResourceHelper::kMaxHeadIconBytes + ReplySizeLimit::kReadAheadBytes) / 1024 + kNoiseKiB,
             QByteArray::number(cost.peakGrowthKiB));
}

void TstResourceHelper::sameLastSegmentKeepsTwoFiles()
{
    const QString first = QStringLiteral("/ok/a/head.png");
    const QString second = QStringLiteral("/ok/b/head.png");
    int calls = 0;
    m_helper->downLoadFile({url(first), url(second)}, [&](unsigned int) { ++calls; });
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 10000);
    const QString firstLocal = m_helper->getFileByUrl(url(first));
    const QString secondLocal = m_helper->getFileByUrl(url(second));
    QVERIFY(!firstLocal.isEmpty());
    QVERIFY(firstLocal != secondLocal);
    QVERIFY(firstLocal.endsWith("head.png"));
    const QJsonObject served = stats();
    QCOMPARE(sha256Of(firstLocal), served.value(first).toObject().value("sha256").toString().toLatin1());
    QCOMPARE(sha256Of(secondLocal), served.value(second).toObject().value("sha256").toString().toLatin1());
}

void TstResourceHelper::unsafeNamesFailWithoutGet_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("fetched");

    QTest::newRow("no name") << "/ok/unsafe/" << false;
    QTest::newRow("dot dot") << "/ok/unsafe/.." << false;
    QTest::newRow("encoded dot dot") << "/ok/unsafe/%2E%2E" << false;
    QTest::newRow("backslash") << "/ok/unsafe/..%5Cescape.png" << false;
    QTest::newRow("nul") << "/ok/unsafe/a%00b.png" << false;
    // The encoded slash stays part of one plain name inside the folder.
    QTest::newRow("encoded slash") << "/ok/encoded/..%2Fescape.png" << true;
}

void TstResourceHelper::unsafeNamesFailWithoutGet()
{
    QFETCH(QString, path);
    QFETCH(bool, fetched);
    int calls = 0;
    m_helper->downLoadFile({url(path)}, [&](unsigned int) { ++calls; });
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 10000);
    QDir src(VornUserDataMgr::getInstance()->getImSrcSourceDir(false));
    QVERIFY(!src.exists("escape.png"));
    QVERIFY(!QFile::exists(m_base.path() + "/escape.png"));
    const QStringList files = QDir(m_helper->resourceDir()).entryList(QDir::Files | QDir::Hidden);
    if (fetched) {
        QCOMPARE(files.size(), 1);
        QCOMPARE(m_helper->getFileByUrl(url(path)), m_helper->resourceDir() + "/" + files.first());
        return;
    }
    QVERIFY(m_helper->getFileByUrl(url(path)).isEmpty());
    QVERIFY(files.isEmpty());
    const QJsonObject served = stats();
    for (const QString &key : served.keys())
        QVERIFY2(!key.startsWith("/ok/unsafe"), qPrintable(key));
}

void TstResourceHelper::unwritableFolderFailsAndIsNotCached()
{
    // A plain file where the folder should be: nothing can be written there.
    QVERIFY(QDir(m_helper->resourceDir()).removeRecursively());
    QFile blocker(m_helper->resourceDir());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QString path = QStringLiteral("/ok/unwritable.png");
    int calls = 0;
    m_helper->downLoadFile({url(path)}, [&](unsigned int) { ++calls; });
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 10000);
    QVERIFY(m_helper->getFileByUrl(url(path)).isEmpty());
    QCOMPARE(getCount(path), 1);

    QVERIFY(QFile::remove(m_helper->resourceDir()));
}

// A link planted in the resource folder under the name a URL's file would
// get leads out of the folder: nothing is fetched, and nothing written
// through it.
void TstResourceHelper::plantedLinkInTheFolderIsRefused()
{
    const QString path = QStringLiteral("/ok/planted.png");
    const QString outside = m_base.filePath(QStringLiteral("outside.txt"));
    {
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("keep me"), qint64(7));
    }
    const QString planted = m_helper->resourceDir() + QLatin1Char('/') + ResourceHelper::localNameForUrl(url(path));
    QVERIFY(QFile::link(outside, planted));

    int calls = 0;
    m_helper->downLoadFile({url(path)}, [&](unsigned int) { ++calls; });
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 10000);
    QVERIFY(m_helper->getFileByUrl(url(path)).isEmpty());
    QCOMPARE(getCount(path), 0);
    QVERIFY(QFileInfo(planted).isSymLink());
    QFile file(outside);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
    QVERIFY(QFile::remove(planted));
}

void TstResourceHelper::emptyListsNeverCallBack()
{
    int calls = 0;
    QCOMPARE(m_helper->downLoadFile({}, [&](unsigned int) { ++calls; }), ResourceHelper::kNoRequest);
    QCOMPARE(m_helper->downloadFileFromResSrv({}, [&](unsigned int, const QVector<Imx::FileReqItem> &) { ++calls; }),
             ResourceHelper::kNoRequest);
    QTest::qWait(300);
    QCOMPARE(calls, 0);
}

void TstResourceHelper::cancelledRequestDoesNotCallBack()
{
    int cancelledCalls = 0;
    const unsigned int id = m_helper->downLoadFile({url("/hold/c1.png"), url("/hold/c2.png")},
                                                   [&](unsigned int) { ++cancelledCalls; });
    m_helper->canlce(id);
    int lastCalls = 0;
    const unsigned int single = m_helper->downLoadFile({url("/hold/c3.png")}, [&](unsigned int) { ++lastCalls; });
    m_helper->canlce(single);
    QTRY_COMPARE_WITH_TIMEOUT(lastCalls, 1, 10000);
    // Fetches already handed out still fill the cache.
    QTRY_VERIFY_WITH_TIMEOUT(!m_helper->getFileByUrl(url("/hold/c1.png")).isEmpty()
                                 && !m_helper->getFileByUrl(url("/hold/c2.png")).isEmpty(),
                             10000);
    QTest::qWait(200);
    QCOMPARE(cancelledCalls, 0);
}

void TstResourceHelper::destructorWaitsForRunningFetches()
{
    int calls = 0;
    m_helper->downLoadFile({url("/hold/d1.png"), url("/hold/d2.png")}, [&](unsigned int) { ++calls; });
    QTRY_COMPARE_WITH_TIMEOUT(getCount("/hold/d1.png") + getCount("/hold/d2.png"), 2, 5000);
    m_helper.reset();
    QCoreApplication::processEvents();
    QTest::qWait(100);
    QCOMPARE(calls, 0);
    m_helper.reset(new ResourceHelper);
}

void TstResourceHelper::destructorWaitIsBounded()
{
    constexpr int kWaitMs = 300;
    int calls = 0;
    m_helper->setCloseWaitForTest(kWaitMs);
    m_helper->downLoadFile({url("/slow/late1.png")}, [&](unsigned int) { ++calls; });
    QTRY_COMPARE_WITH_TIMEOUT(getCount("/slow/late1.png"), 1, 5000);
    QElapsedTimer clock;
    clock.start();
    m_helper.reset();
    QVERIFY2(clock.elapsed() < kWaitMs + 1000, qPrintable(QString::number(clock.elapsed())));
    // The fetch ends on its own later and reports to nobody.
    QTest::qWait(ResourceHelper::kGetTimeoutMs + 500);
    QCOMPARE(calls, 0);
    m_helper.reset(new ResourceHelper);
    m_helper->init();
}

void TstResourceHelper::onlyHttpUrlsAreFetched_data()
{
    QTest::addColumn<QString>("url"); // %DIR% is a folder of the test
    QTest::newRow("file") << "file://%DIR%/secret.png";
    QTest::newRow("FIFO") << "file://%DIR%/fifo.png";
    QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=";
    QTest::newRow("qrc") << "qrc:/x/head.png";
}

// Head-picture URLs come from the server: nothing but http and https is
// fetched, no local file reaches the chat cache, and nothing blocks.
void TstResourceHelper::onlyHttpUrlsAreFetched()
{
    QFETCH(QString, url);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        QFile secret(dir.filePath(QStringLiteral("secret.png")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("local secret");
    }
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo.png"))).constData(), 0600), 0);
    url.replace(QLatin1String("%DIR%"), dir.path());

    int calls = 0;
    QElapsedTimer clock;
    clock.start();
    m_helper->downLoadFile({url}, [&](unsigned int) { ++calls; });
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 10000);
    QVERIFY2(clock.elapsed() < ResourceHelper::kGetTimeoutMs, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(m_helper->getFileByUrl(url).isEmpty());
    QVERIFY(QDir(m_helper->resourceDir()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
    // The next helper's destruction does not wait for anything either.
    clock.restart();
    m_helper.reset(new ResourceHelper);
    m_helper->init();
    QVERIFY(clock.elapsed() < 1000);
}

void TstResourceHelper::idsSkipAllOnes()
{
    m_helper->setReqIdCounterForTest(0xFFFFFFFDu);
    QList<unsigned int> calls;
    const unsigned int first = m_helper->downLoadFile({url("/ok/id1.png")}, [&](unsigned int id) { calls.append(id); });
    QCOMPARE(first, 0xFFFFFFFEu);
    const unsigned int second = m_helper->downLoadFile({url("/ok/id2.png")}, [&](unsigned int id) { calls.append(id); });
    QCOMPARE(second, 101u); // its fetch took 100 after 0xFFFFFFFE
    QTRY_COMPARE_WITH_TIMEOUT(calls.size(), 2, 10000);
    std::sort(calls.begin(), calls.end());
    QCOMPARE(calls, (QList<unsigned int>{101u, 0xFFFFFFFEu}));
}

void TstResourceHelper::attachmentsLandInTheirFolders()
{
    const QByteArray picture = QByteArray("picture-bytes-") + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    const QByteArray document = QByteArray(10000, 'd');
    {
        QFile p(m_served.filePath("pic.png"));
        QVERIFY(p.open(QIODevice::WriteOnly));
        p.write(picture);
        QFile d(m_served.filePath("doc.pdf"));
        QVERIFY(d.open(QIODevice::WriteOnly));
        d.write(document);
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(m_filePort);
    IMHttpRequest::instance()->setAddress(base + "/up/ok", base + "/down/ok");

    QVector<Imx::FileReqItem> items(3);
    items[0].svrmsgid = 501;
    items[0].remotePath = "/data/im_server/filesave/pic.png";
    items[0].reqType = 12;
    items[0].index = 4;
    items[0].isSmall = true;
    items[0].localPath = "stale";
    items[1].svrmsgid = 502;
    items[1].remotePath = "/data/im_server/filesave/doc.pdf";
    items[1].reqType = 11;
    items[1].index = 5;
    items[1].isSmall = false;
    items[2].svrmsgid = 503;
    items[2].remotePath = "/data/im_server/filesave/missing.png";
    items[2].reqType = 12;
    items[2].index = 6;

    QVector<Imx::FileReqItem> got;
    int calls = 0;
    const unsigned int id = m_helper->downloadFileFromResSrv(items, [&](unsigned int reqId,
                                                                        const QVector<Imx::FileReqItem> &answer) {
        QVERIFY(QThread::currentThread() == qApp->thread());
        QVERIFY(reqId != ResourceHelper::kNoRequest);
        got = answer;
        ++calls;
    });
    QVERIFY(id != ResourceHelper::kNoRequest);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 10000);
    QCOMPARE(got.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(got.at(i).svrmsgid, items.at(i).svrmsgid);
        QCOMPARE(got.at(i).index, items.at(i).index);
        QCOMPARE(got.at(i).remotePath, items.at(i).remotePath);
    }
    QVERIFY2(got.at(0).localPath.startsWith(m_helper->thumbnailDir() + "/"), qPrintable(got.at(0).localPath));
    QVERIFY2(got.at(1).localPath.startsWith(m_helper->originalDir() + "/"), qPrintable(got.at(1).localPath));
    QVERIFY(got.at(2).localPath.isEmpty());
    QFile p(got.at(0).localPath);
    QVERIFY(p.open(QIODevice::ReadOnly));
    QCOMPARE(p.readAll(), picture);
    QFile d(got.at(1).localPath);
    QVERIFY(d.open(QIODevice::ReadOnly));
    QCOMPARE(d.readAll(), document);

    // Cancelling a file request's id changes nothing.
    int second = 0;
    const unsigned int again = m_helper->downloadFileFromResSrv({items.at(1)}, [&](unsigned int,
                                                                                   const QVector<Imx::FileReqItem> &) {
        ++second;
    });
    m_helper->canlce(again);
    QTRY_COMPARE_WITH_TIMEOUT(second, 1, 10000);
}

QTEST_MAIN(TstResourceHelper)
#include "tst_resourcehelper.moc"
