/*
 * Keeps the reference lists of stocks, plates and indexes, their counts and the plate chains in
 * memory, and answers look-ups by code, name and filter. A table comes from the server first: it
 * is fetched, parsed, checked for its layout, applied to the maps and saved to the cache folder.
 * If that fails, the cached file takes its place. init() has to run before any load, as it creates
 * the client and sets the cache folder. Many look-ups load their table on demand and may therefore
 * block on the network.
 */
#include "httpdata.h"

#include "httpclient/httpclient.h"
#include "httpdata/filtercodes.h"
#include "httpdata/initialgroups.h"
#include "jsonfiles.h"
#include "vorncfg.h"
#include "log/vornlog.h"
#include "vornuserdatamgr.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMetaEnum>
#include <QEventLoop>
#include <QFile>
#include <QThread>

#include <cmath>
#include <memory>
#include <limits>

namespace {

// Passed to each synchronous request; the calling thread waits during that time, so a larger value
// lengthens stalls in on-demand look-ups.
constexpr int kFetchTimeoutMs = 1500;
constexpr int kShortCodeLength = 6;

const QString kCountFile = QStringLiteral("countinfo.json");
const QString kPlateFile = QStringLiteral("plateinfo.json");
const QString kIndexFile = QStringLiteral("indexinfo.json");
const QString kStockFile = QStringLiteral("stockinfo.json");
const QString kPlateIndChainFile = QStringLiteral("plateIndchain.json");
const QString kIndexStockChildListFile = QStringLiteral("indexStockChildList.json");

// The codes themselves, not to be confused with the filter number FilterCode::kImportantIndexes.
// Their order is kept in m_impIndexStockVec, while the map built from them sorts by code.
const char *const kImportantIndexes[] = {
    "sh000001", "sz399001", "sz399005", "sz399006", "sh000300", "sh000016", "sh000132",
    "sz399106", "sz399004", "sz399007", "sz399008", "sz399100", "sz399550", "sh000903",
};

const QString kFilterFlagKey = QStringLiteral("filterflag");
const QString kCountKey = QStringLiteral("count");
const QString kCodeKey = QStringLiteral("code");
const QString kNameKey = QStringLiteral("name");
const QString kStocksKey = QStringLiteral("stocks");
const QString kStockKey = QStringLiteral("stock");
const QString kBkCategoryKey = QStringLiteral("bkCategory");
const QString kBkInfoKey = QStringLiteral("bkInfo");
const QString kIndexInfoKey = QStringLiteral("indexinfo");
const QString kPlateInfoKey = QStringLiteral("plateinfo");
const QString kStockInfoKey = QStringLiteral("stockinfo");
const QString kPlateIndChainMapKey = QStringLiteral("plateIndChainMap");
const QString kMapKey = QStringLiteral("map");
const QString kKeyKey = QStringLiteral("key");
const QString kValueKey = QStringLiteral("value");
const QString kMarkTagCdr = QStringLiteral("CDR");

// A whole number within int range; anything else (text, fractions, values a
// 32-bit field cannot hold) reads as 0.
int toInt(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // The range is tested before the cast, because converting an out-of-range double to int is
    // undefined. So 12.0 gives 12, while 12.5 and 3000000000 give 0.
    if (!std::isfinite(number) || number != std::trunc(number) || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return 0;
    return int(number);
}

// Documents at least this large are parsed on a worker thread.
constexpr int kParseOffThreadBytes = 1024 * 1024;

// Parsing tens of megabytes takes seconds; the GUI thread keeps running its
// events meanwhile and takes the result when the worker is done.
bool parseDocument(const QByteArray &body, QJsonDocument &doc)
{
    QJsonParseError error;
    if (body.size() < kParseOffThreadBytes) {
        doc = QJsonDocument::fromJson(body, &error);
    } else {
        // The loop lets timers and network replies run while the caller waits, so other code may
        // enter this class before parsing ends. User input is held back until then.
        QEventLoop loop;
        std::unique_ptr<QThread> worker(
            QThread::create([&body, &doc, &error] { doc = QJsonDocument::fromJson(body, &error); }));
        // The signal comes from the worker thread and is queued for this one, so a worker that
        // finishes before exec() starts still ends the loop.
        QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
        worker->start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // The lambda works on references to this function's arguments and locals, and destroying a
        // running QThread aborts the program; the thread must have ended before the function
        // returns.
        worker->wait();
    }
    return error.error == QJsonParseError::NoError && !doc.isNull();
}

// One marked object is enough, and a value that is not an array counts as empty. This accepts
// lists with some odd entries but refuses documents without a single usable list.
bool hasObjectWithFilterFlag(const QJsonValue &lists)
{
    for (const QJsonValue &value : lists.toArray()) {
        if (value.isObject() && value.toObject().contains(QStringLiteral("filterflag")))
            return true;
    }
    return false;
}

const QString kLogCategory = QStringLiteral("DataLayerLOG");
const QString kWarnLevel = QStringLiteral("WARN");

// The format must take a %s and then, if it uses the number, a %lld; callers without a number pass
// 0, which is ignored.
void logWarning(const char *format, const QString &file, qint64 number)
{
    const QString text = QString::asprintf(format, file.toUtf8().constData(), static_cast<long long>(number));
    // The finished text goes through "%s", so a percent sign in it is not taken as another
    // placeholder.
    VornLog::Instance().LogInfo(kLogCategory, kWarnLevel, "%s", text.toUtf8().constData());
    qWarning().noquote() << text;
}

// Removes blanks inside the name as well as at its ends, including the full-width space: "万 科A"
// becomes "万科A".
QString withoutBlanks(const QString &name)
{
    QString result;
    result.reserve(name.size());
    for (const QChar c : name) {
        if (!c.isSpace())
            result.append(c);
    }
    return result;
}

bool hasBlank(const QString &name)
{
    for (const QChar c : name) {
        if (c.isSpace())
            return true;
    }
    return false;
}

// Vorncfg keeps the application folder to itself; its cfg/ files lie
// directly in "<application>/cfg".
QString applicationCfgDir()
{
    return QFileInfo(Vorncfg::getInstance()->getLogCfgPath()).absolutePath();
}

QByteArray errorName(QNetworkReply::NetworkError error)
{
    const char *key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    // valueToKey gives null for a value the enum does not name, so the bare number is logged
    // instead.
    return key ? QByteArray(key) : QByteArray::number(int(error));
}

} // namespace

Httpdata *Httpdata::instance()
{
    // Never destroyed: the process ends with it, after the event loop is gone.
    static Httpdata *const object = new Httpdata;
    return object;
}

// Creates no client and no folder path; until init() has run, loadTable() returns false at once.
Httpdata::Httpdata() = default;

Httpdata::~Httpdata()
{
    delete m_client;
}

// May be called again: an existing client is kept and the important-index containers are rebuilt
// from scratch. The cache folder must be set before the shipped files are copied, and those must
// be in place before a load that may have to fall back on them.
void Httpdata::init(bool load)
{
    if (!m_client)
        m_client = new HttpClient(nullptr);
    // Beside the program is read-only once installed; the user's folder is not.
    m_cacheDir = VornUserDataMgr::getInstance()->getAllUsersDir() + QStringLiteral("data/");
    copyShippedCache();

    m_impIndexStockVec.clear();
    m_impIndexStockMap.clear();
    for (const char *code : kImportantIndexes) {
        const QString text = QString::fromLatin1(code);
        m_impIndexStockVec.append(text);
        m_impIndexStockMap.insert(text, text);
    }

    if (load)
        loadFromHttp();
}

void Httpdata::copyShippedCache()
{
    const QString shipped = applicationCfgDir() + QStringLiteral("/data/");
    for (const QString &name : {kCountFile, kPlateFile, kIndexFile, kStockFile, kPlateIndChainFile,
                                kIndexStockChildListFile}) {
        // A file already in the cache is left alone, since it may be a newer download than the
        // shipped one.
        if (!QFile::exists(shipped + name) || QFile::exists(m_cacheDir + name))
            continue;
        if (!QDir().mkpath(m_cacheDir) || !QFile::copy(shipped + name, m_cacheDir + name)) {
            logWarning("shipped reference data %s could not be copied to the cache folder", name, 0);
            // One failed copy does not stop the others; the table concerned just has no file to
            // fall back on until a download is saved.
            continue;
        }
        // An installed copy may be read-only; later saves replace it. The
        // cache is the user's own, as the rest of the program's folder.
        QFile::setPermissions(m_cacheDir + name, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
                                                     | QFile::WriteUser);
    }
}

void Httpdata::uninit()
{
    if (!m_client)
        return;
    // deleteLater() leaves the deletion to the event loop, so the client is not destroyed
    // underneath a call that is still running on it. The pointer is cleared at once, which makes
    // later loads refuse; the tables in memory stay readable.
    m_client->deleteLater();
    m_client = nullptr;
}

// The four requests run one after another and each may use up its own timeout. A table that fails
// does not keep the next from being tried.
void Httpdata::loadFromHttp()
{
    loadCountData();
    loadPlateData();
    loadIndexData();
    loadStockData();
}

// Flags are lowered together with the tables, otherwise the next load would skip the server for a
// table that is now empty. The chain map, its flag and documents waiting to be saved are kept.
// Pointers obtained earlier from the list look-ups are no longer valid afterwards.
void Httpdata::clearCache()
{
    m_stockShortCodeToCodeMap.clear();
    m_stockNameToCodeMap.clear();
    m_filterCounts.clear();
    m_plateCounts.clear();
    m_plateFilters.clear();
    m_filterLists.clear();
    m_formatDataCache.clear();
    m_impIndexStockVec.clear();
    m_plateChildStocks.clear();
    m_countLoaded = false;
    m_plateLoaded = false;
    m_indexLoaded = false;
    m_stockLoaded = false;
    m_indexStockChildListLoaded = false;
}

// Returns a reference so that callers can set the flag as well as read it. The flag means that a
// server answer was applied; reading the cache file leaves it false, so the next load tries the
// server again.
bool &Httpdata::loadedFlag(Table table)
{
    switch (table) {
    case Table::Counts:
        return m_countLoaded;
    case Table::Plates:
        return m_plateLoaded;
    case Table::Indexes:
        return m_indexLoaded;
    case Table::Stocks:
        return m_stockLoaded;
    case Table::Chains:
        return m_plateIndChainLoaded;
    case Table::IndexChildren:
        break;
    }
    return m_indexStockChildListLoaded;
}

QString Httpdata::fileOf(Table table)
{
    switch (table) {
    case Table::Counts:
        return kCountFile;
    case Table::Plates:
        return kPlateFile;
    case Table::Indexes:
        return kIndexFile;
    case Table::Stocks:
        return kStockFile;
    case Table::Chains:
        return kPlateIndChainFile;
    case Table::IndexChildren:
        break;
    }
    return kIndexStockChildListFile;
}

QString Httpdata::urlOf(Table table)
{
    const auto &info = Vorncfg::getInstance()->serverInfo();
    switch (table) {
    case Table::Counts:
        return info.countInfoUrl;
    case Table::Plates:
        return info.plateInfoUrl;
    case Table::Indexes:
        return info.indexInfoUrl;
    case Table::Stocks:
        return info.stockInfoUrl;
    case Table::Chains:
        return info.plateChainUrl;
    case Table::IndexChildren:
        break;
    }
    // The index children have no address to fetch from; their document comes in through
    // onIndexStockChildList().
    return QString();
}

// Guards both the maps and the cache file against valid JSON that is something else, such as
// {"error":1}, which would otherwise replace a good copy. The test asks for the minimum a reader
// can use, not for a complete document.
bool Httpdata::hasLayout(Table table, const QJsonDocument &doc)
{
    switch (table) {
    case Table::Counts: {
        if (!doc.isObject())
            return false;
        const QJsonObject root = doc.object();
        // Any one of the three sections is enough, because readCountDocument() handles each on its
        // own.
        return root.value(kIndexInfoKey).isArray() || root.value(kPlateInfoKey).isObject()
               || root.value(kStockInfoKey).isArray();
    }
    case Table::Plates:
        return doc.isObject() && hasObjectWithFilterFlag(doc.object().value(kBkCategoryKey));
    case Table::Indexes:
    case Table::Stocks:
        return doc.isArray() && hasObjectWithFilterFlag(QJsonValue(doc.array()));
    case Table::Chains: {
        if (!doc.isObject())
            return false;
        const QJsonArray pairs = doc.object().value(kPlateIndChainMapKey).toObject().value(kMapKey).toArray();
        for (const QJsonValue &value : pairs) {
            const QJsonObject pair = value.toObject();
            // Asks for the same kind of pair that readChainDocument() stores, so a document that
            // passes here yields a map that is not empty.
            if (!pair.value(kKeyKey).toString().isEmpty() && !pair.value(kValueKey).toString().isEmpty())
                return true;
        }
        return false;
    }
    case Table::IndexChildren:
        break;
    }
    return doc.isObject() || doc.isArray();
}

// The client must exist, which loadTable() has checked. A false result with NoError in error means
// that the answer arrived but was too large, unreadable or of the wrong layout.
bool Httpdata::fetchDocument(const QString &url, Table table, QJsonDocument &doc,
                             QNetworkReply::NetworkError *error)
{
    QByteArray body;
    QNetworkReply::NetworkError err = QNetworkReply::NoError;
    m_client->syncGet(url, body, err, kFetchTimeoutMs, m_maxDocumentBytes);
    if (error)
        *error = err;
    const QString file = fileOf(table);
    // The client's own size refusal is reported as a network error, so it is logged here before
    // the general error return below drops it.
    if (err == HttpClient::kReplyTooLargeError)
        logWarning("reference data %s refused: the answer is above the cap of %lld bytes", file, m_maxDocumentBytes);
    if (err != QNetworkReply::NoError)
        return false;
    if (body.size() > m_maxDocumentBytes) {
        logWarning("reference data %s refused: %lld bytes is above the cap", file, qint64(body.size()));
        return false;
    }
    if (!parseDocument(body, doc))
        return false;
    if (!hasLayout(table, doc)) {
        logWarning("reference data %s refused: the document lacks the table's layout", file, body.size());
        return false;
    }
    return true;
}

// Keeps either a file or a pending copy: a successful write removes the table from m_unsaved, a
// failed one puts the document there. Readers use that entry to know that the file on disk is out
// of date.
void Httpdata::saveDocument(Table table, const QJsonDocument &doc)
{
    if (JsonFiles::saveWhole(m_cacheDir + fileOf(table), doc)) {
        // When called from retryUnsaved(), doc refers to the entry removed here, so it must not be
        // used after this line.
        m_unsaved.remove(int(table));
        return;
    }
    m_unsaved.insert(int(table), doc);
    logWarning("reference data %s could not be written to the cache folder; kept in memory", fileOf(table), 0);
}

void Httpdata::retryUnsaved(Table table)
{
    const auto it = m_unsaved.constFind(int(table));
    if (it != m_unsaved.constEnd())
        saveDocument(table, it.value());
}

// The chain reader is the one that can refuse a document here. Index children are accepted without
// being read into a map; their document is only saved.
bool Httpdata::applyDocument(Table table, const QJsonDocument &doc)
{
    switch (table) {
    case Table::Counts:
        readCountDocument(doc);
        break;
    case Table::Plates:
        readListDocument(ListTable::Plates, doc);
        break;
    case Table::Indexes:
        readListDocument(ListTable::Indexes, doc);
        break;
    case Table::Stocks:
        readListDocument(ListTable::Stocks, doc);
        break;
    case Table::Chains:
        return readChainDocument(doc);
    case Table::IndexChildren:
        break;
    }
    return true;
}

bool Httpdata::readTableFile(Table table)
{
    QJsonDocument doc;
    // The order matters: the tables are touched only after the file was read and its layout
    // accepted, so a damaged file leaves the current data as it is.
    return readCacheFile(fileOf(table), doc) && hasLayout(table, doc) && applyDocument(table, doc);
}

// Tries the server while the table's flag is still down, then falls back on the cache. True means
// that the table was filled from either source, or that memory already holds something newer than
// the file.
bool Httpdata::loadTable(Table table)
{
    if (!m_client)
        return false;
    bool &loaded = loadedFlag(table);
    if (!loaded) {
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QJsonDocument doc;
        if (fetchDocument(urlOf(table), table, doc, &error)) {
            applyDocument(table, doc);
            // Set before saving and not undone if the write fails, since the data in memory is
            // good either way.
            loaded = true;
            saveDocument(table, doc);
            return true;
        }
        if (table == Table::Chains && error != QNetworkReply::NoError)
            qWarning() << "request plateIndchain.json failed" << errorName(error).constData();
    }
    // A table that is already loaded comes here too, so calling this again sends no request but
    // retries a failed write and otherwise reads the cached file again.
    retryUnsaved(table);
    // A file that could not be written is older than the table in memory.
    if (m_unsaved.contains(int(table)))
        return true;
    return readTableFile(table);
}

void Httpdata::loadCountData()
{
    loadTable(Table::Counts);
}

void Httpdata::loadPlateData()
{
    loadTable(Table::Plates);
}

void Httpdata::loadIndexData()
{
    loadTable(Table::Indexes);
}

void Httpdata::loadStockData()
{
    loadTable(Table::Stocks);
}

bool Httpdata::loadPlateIndChainData()
{
    if (!m_client)
        return false;
    return loadTable(Table::Chains);
}

bool Httpdata::readCacheFile(const QString &fileName, QJsonDocument &doc) const
{
    QFile file(m_cacheDir + fileName);
    // The size is checked before reading, so an oversized file is not pulled into memory. A
    // missing file reports size 0 and is then turned away by open().
    if (file.size() > m_maxDocumentBytes || !file.open(QIODevice::ReadOnly))
        return false;
    return parseDocument(file.readAll(), doc) && (doc.isObject() || doc.isArray());
}

void Httpdata::readCountData()
{
    readTableFile(Table::Counts);
}

// Reads the three sections independently and skips incomplete entries. The index section must come
// first because it clears m_filterCounts, to which the later sections add. Without that section
// the older counts stay and are overwritten one by one.
void Httpdata::readCountDocument(const QJsonDocument &doc)
{
    if (!doc.isObject())
        return;
    const QJsonObject root = doc.object();

    // Entries of a list with both keys; the sum of the counts goes under
    // sumFilter when at least one entry was read.
    const auto storeCounts = [this](const QJsonArray &entries, int sumFilter, auto takesPart) {
        int sum = 0;
        bool any = false;
        for (const QJsonValue &value : entries) {
            if (!value.isObject())
                continue;
            const QJsonObject entry = value.toObject();
            if (!entry.contains(kFilterFlagKey) || !entry.contains(kCountKey))
                continue;
            const int filter = toInt(entry.value(kFilterFlagKey));
            const int count = toInt(entry.value(kCountKey));
            m_filterCounts.insert(filter, count);
            if (takesPart(filter)) {
                // Wraps rather than overflows on absurd counts.
                sum = int(unsigned(sum) + unsigned(count));
                any = true;
            }
        }
        // Stored after the entries, so the computed sum replaces an entry that the list itself had
        // under sumFilter.
        if (any)
            m_filterCounts.insert(sumFilter, sum);
    };

    const QJsonValue indexInfo = root.value(kIndexInfoKey);
    if (indexInfo.isArray()) {
        m_filterCounts.clear();
        // Other index lists keep their own counts but stay out of the sum: with 200 at 300, 201 at
        // 500 and 501 at 14, filter 202 gets 800.
        storeCounts(indexInfo.toArray(), FilterCode::kAllIndexes, [](int filter) {
            return filter == FilterCode::kShanghaiIndexes || filter == FilterCode::kShenzhenIndexes;
        });
    }

    const QJsonValue plateInfo = root.value(kPlateInfoKey);
    if (plateInfo.isObject()) {
        const QJsonObject plates = plateInfo.toObject();
        storeCounts(plates.value(kBkCategoryKey).toArray(), FilterCode::kAllPlates, [](int) { return true; });
        const QJsonArray bkInfo = plates.value(kBkInfoKey).toArray();
        for (const QJsonValue &value : bkInfo) {
            if (!value.isObject())
                continue;
            const QJsonObject plate = value.toObject();
            if (!plate.contains(kFilterFlagKey) || !plate.contains(kCountKey) || !plate.contains(kCodeKey))
                continue;
            const QString code = plate.value(kCodeKey).toString();
            // Plates are merged into what is already known; one missing from a newer document
            // keeps its old filter and count until clearCache().
            m_plateFilters.insert(code, toInt(plate.value(kFilterFlagKey)));
            m_plateCounts.insert(code, toInt(plate.value(kCountKey)));
            if (!code.isEmpty() && plate.contains(kStockKey)) {
                // Empty parts are dropped, so "sz000001||sh600000|" gives two codes and no blank
                // one.
                const QStringList parts = plate.value(kStockKey).toString().split(QLatin1Char('|'), Qt::SkipEmptyParts);
                m_plateChildStocks.insert(code, parts.toVector());
            }
        }
    }

    const QJsonValue stockInfo = root.value(kStockInfoKey);
    if (stockInfo.isArray())
        storeCounts(stockInfo.toArray(), FilterCode::kAllAShares, [](int) { return true; });
}

void Httpdata::readStockData()
{
    readTableFile(Table::Stocks);
}

void Httpdata::readIndexData()
{
    readTableFile(Table::Indexes);
}

void Httpdata::readPlateData()
{
    readTableFile(Table::Plates);
}

// Builds one FilterList for each list in the document, plus a combined list under the table's
// overall filter. Lists are replaced by filter number; those the document does not mention stay as
// they were.
void Httpdata::readListDocument(ListTable table, const QJsonDocument &doc)
{
    QJsonArray lists;
    FilterList collecting;
    switch (table) {
    case ListTable::Stocks:
        lists = doc.array();
        collecting.filterFlag = FilterCode::kAllAShares;
        collecting.name = QStringLiteral("沪深A股");
        break;
    case ListTable::Indexes:
        lists = doc.array();
        collecting.filterFlag = FilterCode::kAllIndexes;
        collecting.name = QStringLiteral("国内指数");
        break;
    case ListTable::Plates:
        // A cached or fetched plate document without the array leaves the existing plate lists
        // alone.
        if (!doc.isObject() || !doc.object().value(kBkCategoryKey).isArray())
            return;
        lists = doc.object().value(kBkCategoryKey).toArray();
        collecting.filterFlag = FilterCode::kAllPlates;
        collecting.name = QStringLiteral("全部板块");
        break;
    }

    for (const QJsonValue &listValue : qAsConst(lists)) {
        if (!listValue.isObject())
            continue;
        const QJsonObject listObject = listValue.toObject();
        if (!listObject.contains(kFilterFlagKey))
            continue;
        FilterList list;
        list.filterFlag = toInt(listObject.value(kFilterFlagKey));
        const QJsonValue listName = listObject.value(kNameKey);
        if (listName.isString())
            list.name = listName.toString();

        // Stock and plate members all go into the combined list, but of the index lists just the
        // Shanghai and Shenzhen ones do, in line with the sum in readCountDocument().
        const bool collects = table != ListTable::Indexes || list.filterFlag == FilterCode::kShanghaiIndexes
                              || list.filterFlag == FilterCode::kShenzhenIndexes;
        const QJsonArray members = listObject.value(kStocksKey).toArray();
        for (const QJsonValue &memberValue : members) {
            if (!memberValue.isObject())
                continue;
            const QJsonObject member = memberValue.toObject();
            VornData::StockTable entry;
            const QJsonValue code = member.value(kCodeKey);
            const QJsonValue name = member.value(kNameKey);
            if (code.isString())
                entry.code = code.toString();
            if (name.isString())
                entry.name = name.toString();

            list.items.append(entry);
            list.byCode.insert(entry.code, entry);
            if (collects) {
                // A stock that is in two lists, say 1 and 3, appears twice in the combined items
                // but once in byCode. Counting items therefore does not count distinct codes.
                collecting.items.append(entry);
                collecting.byCode.insert(entry.code, entry);
            }
            // Indexes stay out of the name and short-code maps, where "sh000001" and "sz000001"
            // would compete for the same six digits.
            if (table == ListTable::Indexes)
                continue;
            // When two entries share a name, the later one wins. Names with blanks are stored in
            // both spellings, so a search finds them with or without the blanks.
            m_stockNameToCodeMap.insert(entry.name, entry.code);
            if (hasBlank(entry.name))
                m_stockNameToCodeMap.insert(withoutBlanks(entry.name), entry.code);
            // A stock such as "sz000001" is found under "000001", while a plate is found under its
            // full code. A stock code shorter than six characters ends up under the empty key.
            if (table == ListTable::Stocks)
                m_stockShortCodeToCodeMap.insert(formatObjCode(entry.code), entry.code);
            else
                m_stockShortCodeToCodeMap.insert(entry.code, entry.code);
        }
        m_filterLists.insert(list.filterFlag, list);
    }

    // Inserted last, so it replaces a list that the document gave under the same filter. A
    // document without members does not wipe the earlier combined list.
    if (!collecting.items.isEmpty())
        m_filterLists.insert(collecting.filterFlag, collecting);
}

bool Httpdata::readPlateIndChainData()
{
    QJsonDocument doc;
    return readCacheFile(kPlateIndChainFile, doc) && readChainDocument(doc);
}

bool Httpdata::readChainDocument(const QJsonDocument &doc)
{
    if (!doc.isObject())
        return false;
    const QJsonValue chainValue = doc.object().value(kPlateIndChainMapKey);
    if (!chainValue.isObject())
        return false;
    const QJsonArray pairs = chainValue.toObject().value(kMapKey).toArray();
    QMap<QString, QString> chains;
    for (const QJsonValue &value : pairs) {
        if (!value.isObject())
            continue;
        const QJsonObject pair = value.toObject();
        const QJsonValue key = pair.value(kKeyKey);
        const QJsonValue text = pair.value(kValueKey);
        if (!key.isString() || !text.isString() || key.toString().isEmpty() || text.toString().isEmpty())
            continue;
        chains.insert(key.toString(), text.toString());
    }
    if (chains.isEmpty())
        return false;
    // The pairs are gathered in a local map and assigned at the end, so a document without a
    // usable pair leaves the previous chains in place.
    m_plateIndChainMap = chains;
    return true;
}

void Httpdata::preLoade(int filter)
{
    switch (FilterCode::sourceTable(filter)) {
    case FilterCode::SourceTable::Stocks:
        loadStockData();
        break;
    case FilterCode::SourceTable::Plates:
        loadPlateData();
        break;
    case FilterCode::SourceTable::Indexes:
        loadIndexData();
        break;
    // Nothing can be fetched for these filters, so their lists exist only if some other load has
    // brought them in.
    case FilterCode::SourceTable::None:
        break;
    }
}

// Handles an answer that was requested elsewhere, with the same checks as a fetch, and applies it
// even if the table is already loaded. True means that the document is also on disk; with a failed
// write it is applied and kept for a retry, but the result is false.
bool Httpdata::storeArrived(qint64 id, const QByteArray &body, Table table)
{
    qDebug() << Q_FUNC_INFO << "request id" << id << fileOf(table);
    QJsonDocument doc;
    if (body.size() > m_maxDocumentBytes || !parseDocument(body, doc) || !hasLayout(table, doc))
        return false;
    applyDocument(table, doc);
    loadedFlag(table) = true;
    saveDocument(table, doc);
    return !m_unsaved.contains(int(table));
}

void Httpdata::onCountDataArrived(qint64 id, const QByteArray &body)
{
    storeArrived(id, body, Table::Counts);
}

void Httpdata::onPlateDataArrived(qint64 id, const QByteArray &body)
{
    storeArrived(id, body, Table::Plates);
}

void Httpdata::onIndexDataArrived(qint64 id, const QByteArray &body)
{
    storeArrived(id, body, Table::Indexes);
}

void Httpdata::onStockDataArrived(qint64 id, const QByteArray &body)
{
    storeArrived(id, body, Table::Stocks);
}

void Httpdata::onIndexStockChildList(qint64 id, const QByteArray &body)
{
    storeArrived(id, body, Table::IndexChildren);
}

// Look-ups

QString Httpdata::filterCodeToName(int filter)
{
    return FilterCode::name(filter);
}

FilterList *Httpdata::findList(int filter)
{
    // The pointer leads into m_filterLists, so it is not the caller's to delete and must not be
    // kept across a load or clearCache().
    const auto it = m_filterLists.find(filter);
    return it == m_filterLists.end() ? nullptr : &it.value();
}

FilterList *Httpdata::findListOnDemand(int filter)
{
    if (FilterList *list = findList(filter))
        return list;
    // May wait for the server. If the list is still missing after that, the next call tries again,
    // as a miss is not remembered.
    preLoade(filter);
    return findList(filter);
}

QMap<QString, VornData::StockTable> *Httpdata::getListMapByFilter(int filter)
{
    FilterList *list = findListOnDemand(filter);
    return list ? &list->byCode : nullptr;
}

QVector<VornData::StockTable> *Httpdata::getListVecByFilter(int filter)
{
    FilterList *list = findListOnDemand(filter);
    return list ? &list->items : nullptr;
}

bool Httpdata::isHasObjFromFilter(const QString &code, int filter)
{
    const FilterList *list = findListOnDemand(filter);
    return list && list->byCode.contains(code);
}

// The growth board has no source table of its own, so the answer is false until another load has
// brought in its list.
bool Httpdata::isCybStock(const QString &code)
{
    return isHasObjFromFilter(code, FilterCode::kGrowthBoard);
}

QString Httpdata::getMarkTagType(const QString &code)
{
    // Looks only at what is in memory, so asking for a tag does not start a request; before the
    // list is there the tag is empty.
    const FilterList *list = findList(FilterCode::kStarBoard);
    return list && list->byCode.contains(code) ? kMarkTagCdr : QString();
}

int Httpdata::getFilterByCode(const QString &code)
{
    const int plateFilter = getfilterByBkCode(code);
    // A plate's own category is returned directly. An unknown code, or one known just as belonging
    // to all plates, is looked for in the lists.
    if (plateFilter == -1 || plateFilter == FilterCode::kAllPlates) {
        // The order decides for a code in several lists: the star board comes before the Shanghai
        // list, so a code in both gives 6 and not 2.
        for (const int filter : {FilterCode::kStarBoard, FilterCode::kShenzhenAShares, FilterCode::kShanghaiAShares,
                                 FilterCode::kAllIndexes}) {
            if (isHasObjFromFilter(code, filter))
                return filter;
        }
    }
    // An unknown code gives 0, which is also kAllAShares, so callers cannot tell the two apart by
    // this result.
    return plateFilter == -1 ? 0 : plateFilter;
}

int Httpdata::getfilterByBkCode(const QString &bkCode)
{
    // An empty map is taken as not loaded, so each call tries again until some plates are known.
    if (m_plateFilters.isEmpty())
        loadCountData();
    return m_plateFilters.value(bkCode, -1);
}

int Httpdata::getCountByFiter(int filter, QString code)
{
    if (m_filterCounts.isEmpty())
        loadCountData();
    const auto it = m_filterCounts.constFind(filter);
    if (it == m_filterCounts.constEnd())
        return -1;
    // With a code the result is that plate's count, whichever filter was given, but the filter
    // must still be a known one or the result is -1.
    if (!code.isEmpty())
        return m_plateCounts.value(code, -1);
    return it.value();
}

// Goes through the lists in the given order and stops at the first that has the code, even if its
// name is empty. Lists are loaded as they are reached, so a hit in an early one saves the later
// requests.
QString Httpdata::nameFromLists(const QString &code, std::initializer_list<int> filters)
{
    if (code.isEmpty())
        return QString();
    for (const int filter : filters) {
        const FilterList *list = findListOnDemand(filter);
        if (!list)
            continue;
        const auto it = list->byCode.constFind(code);
        if (it != list->byCode.constEnd())
            return it->name;
    }
    return QString();
}

QString Httpdata::getCodeNameByCode(const QString &code)
{
    return nameFromLists(code, {FilterCode::kShenzhenAShares, FilterCode::kShanghaiAShares, FilterCode::kAllPlates,
                                FilterCode::kAllIndexes});
}

QString Httpdata::getCodeNameByStocks(const QString &code)
{
    return nameFromLists(code, {FilterCode::kShenzhenAShares, FilterCode::kShanghaiAShares});
}

QString Httpdata::getCodeNameByCodeFromBk(const QString &code)
{
    return nameFromLists(code, {FilterCode::kAllPlates});
}

QString Httpdata::getCodeNameByCodeFromIndex(const QString &code)
{
    return nameFromLists(code, {FilterCode::kAllIndexes});
}

QString Httpdata::getStockCodeByName(const QString &name)
{
    return m_stockNameToCodeMap.value(name);
}

const QMap<QString, QString> &Httpdata::getStockNameToCodeMap()
{
    return m_stockNameToCodeMap;
}

const QMap<QString, QString> &Httpdata::getStockShortCodeToCodeMap()
{
    return m_stockShortCodeToCodeMap;
}

// Null means that the plate is unknown or came without children. Unlike the count look-ups this
// does not load anything, so the count table must already be there.
QVector<QString> *Httpdata::getChildStockByBkCode(const QString &bkCode)
{
    const auto it = m_plateChildStocks.find(bkCode);
    return it == m_plateChildStocks.end() ? nullptr : &it.value();
}

QMap<QString, QString> Httpdata::getImpIndexStockMap()
{
    return m_impIndexStockMap;
}

QVector<QString> Httpdata::getImpIndexStockVec()
{
    return m_impIndexStockVec;
}

QMap<QString, QString> Httpdata::getPlateIndChainMap()
{
    // Each call goes through the loader: it asks the server until one answer has been accepted and
    // reads the cached file from then on. A failed load gives an empty map, even if older chains
    // are in memory.
    return loadPlateIndChainData() ? m_plateIndChainMap : QMap<QString, QString>();
}

QVector<BlockFormatDataItem> Httpdata::getFormatDataFromBkList(int filter)
{
    // Grouping is done once for each filter; the result is kept until clearCache(), also when the
    // list is loaded again in between.
    const auto cached = m_formatDataCache.constFind(filter);
    if (cached != m_formatDataCache.constEnd())
        return cached.value();

    const QVector<VornData::StockTable> *items = getListVecByFilter(filter);
    if (!items || items->isEmpty())
        return {};

    const QVector<BlockFormatDataItem> result = groupByInitials(*items);
    // An empty result is not cached, so a list that arrives later still gets grouped.
    if (!result.isEmpty())
        m_formatDataCache.insert(filter, result);
    return result;
}

// Cuts the market prefix by keeping the last six characters: "sh600000" gives "600000". Shorter
// input gives an empty string and not a partial code.
QString Httpdata::formatObjCode(const QString &code)
{
    if (code.size() < kShortCodeLength)
        return QString();
    return code.right(kShortCodeLength).toUpper();
}
