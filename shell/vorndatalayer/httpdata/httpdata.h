#pragma once

#include "httpdata/blockformatdataitem.h"
#include "httpdata/filterlist.h"
#include "httpdata/stocktable.h"
#include "vorndatalayer_global.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QVector>

#include <initializer_list>

class HttpClient;

// Reference tables of the market (stock, plate and index lists, counts,
// plate members, plate industry chains), fetched over HTTP, cached as JSON
// files in the per-user data folder (VornUserDataMgr's AllUsers folder,
// "data/"; a cache shipped in <application>/cfg/data/ is copied there once)
// and answered from memory.
//
// A table counts as loaded once a server document with the table's layout
// is in memory. A document that lacks the layout, or is larger than
// kMaxDocumentBytes, is refused: cache file and tables stay as they were. A
// cache file that cannot be written is logged and written again at the next
// load of its table. Large documents are parsed on a worker thread while the
// caller waits in a nested event loop.
//
// GUI thread only; there is no lock. A load blocks for up to 1500 ms per
// fetch in a nested event loop, during which other events of the thread run
// (and may reach this object). Pointers and references handed out point into
// the tables: use them at once, a later load or clearCache replaces them.
class VORNDATALAYER_EXPORT Httpdata : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxDocumentBytes = 32 * 1024 * 1024;

    static Httpdata *instance();

    void init(bool load);
    void uninit();
    void loadFromHttp();
    void clearCache();

    QString filterCodeToName(int filter);
    QMap<QString, VornData::StockTable> *getListMapByFilter(int filter);
    QVector<VornData::StockTable> *getListVecByFilter(int filter);
    bool isHasObjFromFilter(const QString &code, int filter);
    bool isCybStock(const QString &code);
    QString getMarkTagType(const QString &code);
    int getFilterByCode(const QString &code);
    int getfilterByBkCode(const QString &bkCode);
    int getCountByFiter(int filter, QString code);

    QString getCodeNameByCode(const QString &code);
    QString getCodeNameByStocks(const QString &code);
    QString getCodeNameByCodeFromBk(const QString &code);
    QString getCodeNameByCodeFromIndex(const QString &code);
    QString getStockCodeByName(const QString &name);
    const QMap<QString, QString> &getStockNameToCodeMap();
    const QMap<QString, QString> &getStockShortCodeToCodeMap();
    QVector<QString> *getChildStockByBkCode(const QString &bkCode);

    QMap<QString, QString> getImpIndexStockMap();
    QVector<QString> getImpIndexStockVec();
    QMap<QString, QString> getPlateIndChainMap();
    QVector<BlockFormatDataItem> getFormatDataFromBkList(int filter);

signals:
    void initReady(bool ok);

protected:
    Httpdata();
    ~Httpdata() override;

    void loadCountData();
    void loadPlateData();
    void loadIndexData();
    void loadStockData();
    bool loadPlateIndChainData();

    void readCountData();
    void readPlateData();
    void readIndexData();
    void readStockData();
    bool readPlateIndChainData();

    void preLoade(int filter);
    // Test seam: the size above which a document is refused.
    void setMaxDocumentBytes(qint64 bytes) { m_maxDocumentBytes = bytes; }

    void onCountDataArrived(qint64 id, const QByteArray &body);
    void onPlateDataArrived(qint64 id, const QByteArray &body);
    void onIndexDataArrived(qint64 id, const QByteArray &body);
    void onStockDataArrived(qint64 id, const QByteArray &body);
    void onIndexStockChildList(qint64 id, const QByteArray &body);

private:
    enum class ListTable { Stocks, Indexes, Plates };
    enum class Table { Counts, Plates, Indexes, Stocks, Chains, IndexChildren };

    // Fetches the table unless it is loaded, keeps a good document in memory
    // and in the cache; reads the cache file when nothing new was taken.
    // True when the table in memory came from this fetch, from an earlier
    // one not yet written, or from the cache file just read.
    bool loadTable(Table table);
    bool fetchDocument(const QString &url, Table table, QJsonDocument &doc, QNetworkReply::NetworkError *error);
    // Builds the in-memory table from a document already checked.
    bool applyDocument(Table table, const QJsonDocument &doc);
    void saveDocument(Table table, const QJsonDocument &doc);
    void retryUnsaved(Table table);
    bool readCacheFile(const QString &fileName, QJsonDocument &doc) const;
    bool readTableFile(Table table);
    bool &loadedFlag(Table table);
    static QString fileOf(Table table);
    static QString urlOf(Table table);
    // Whether a document has what the table's reader takes; one without it
    // (an error object, an empty array) must not replace a good table.
    static bool hasLayout(Table table, const QJsonDocument &doc);
    void copyShippedCache();
    bool storeArrived(qint64 id, const QByteArray &body, Table table);
    void readCountDocument(const QJsonDocument &doc);
    void readListDocument(ListTable table, const QJsonDocument &doc);
    bool readChainDocument(const QJsonDocument &doc);
    FilterList *findList(int filter);
    FilterList *findListOnDemand(int filter);
    QString nameFromLists(const QString &code, std::initializer_list<int> filters);
    QString formatObjCode(const QString &code);

    QMap<QString, QString> m_stockNameToCodeMap;
    QMap<QString, QString> m_stockShortCodeToCodeMap;
    QMap<int, int> m_filterCounts;
    QMap<QString, int> m_plateCounts;
    QMap<QString, int> m_plateFilters;
    QMap<QString, QVector<QString>> m_plateChildStocks;
    QMap<int, FilterList> m_filterLists;
    QMap<int, QVector<BlockFormatDataItem>> m_formatDataCache;
    QVector<QString> m_impIndexStockVec;
    QMap<QString, QString> m_impIndexStockMap;
    QMap<QString, QString> m_plateIndChainMap;
    HttpClient *m_client = nullptr;
    QString m_cacheDir;

    bool m_countLoaded = false;
    bool m_plateLoaded = false;
    bool m_indexLoaded = false;
    bool m_stockLoaded = false;
    bool m_plateIndChainLoaded = false;
    bool m_indexStockChildListLoaded = false;
    // Documents taken from the server whose cache file could not be written.
    QMap<int, QJsonDocument> m_unsaved;
    qint64 m_maxDocumentBytes = kMaxDocumentBytes;
};
