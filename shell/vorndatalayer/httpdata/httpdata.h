#pragma once

#include "httpdata/blockformatdataitem.h"
#include "httpdata/filterlist.h"
#include "httpdata/stocktable.h"
#include "vorndatalayer_global.h"

#include <QByteArray>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QVector>

#include <initializer_list>

class HttpClient;
class QJsonDocument;

// Reference tables of the market (stock, plate and index lists, counts,
// plate members, plate industry chains), fetched over HTTP, cached as JSON
// files under <application>/cfg/data/ and answered from memory.
//
// GUI thread only; there is no lock. A load blocks for up to 1500 ms per
// fetch in a nested event loop, during which other events of the thread run
// (and may reach this object). Pointers and references handed out point into
// the tables: use them at once, a later load or clearCache replaces them.
class VORNDATALAYER_EXPORT Httpdata : public QObject
{
    Q_OBJECT
public:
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

    void onCountDataArrived(qint64 id, const QByteArray &body);
    void onPlateDataArrived(qint64 id, const QByteArray &body);
    void onIndexDataArrived(qint64 id, const QByteArray &body);
    void onStockDataArrived(qint64 id, const QByteArray &body);
    void onIndexStockChildList(qint64 id, const QByteArray &body);

private:
    enum class ListTable { Stocks, Indexes, Plates };

    // Fetches one table unless it is loaded; true when the server's document
    // reached the cache file (or, with mustSave false, was handed to it).
    bool fetchToCache(const QString &url, const QString &fileName, bool &loaded, bool mustSave,
                      QNetworkReply::NetworkError *error = nullptr);
    bool storeArrived(qint64 id, const QByteArray &body, const QString &fileName, bool &loaded);
    bool readCacheFile(const QString &fileName, QJsonDocument &doc) const;
    void readListTable(ListTable table);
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
};
