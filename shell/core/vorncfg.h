#pragma once

#include "vorncore_global.h"
#include "log/stcategories.h"
#include "log/vornlogguard.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

struct ServerInfo
{
    QString updateVersion;
    QString authUrl;
    QString apiUrl;
    QString dataServerIp;
    int dataServerPort = 0;
    QString countInfoUrl;
    QString plateInfoUrl;
    QString indexInfoUrl;
    QString indexStocksUrl;
    QString stockInfoUrl;
    QString plateChainUrl;
    QString infoSysUrl;
    QString infoSysH5Url;
    QString infoQuoteUrl;
    QString dumpUrl;
    QString statisticsUrl;
    QString fileServerUp;
    QString fileServerDown;
    QString qaQuestionIp;
    QString indChainRootUrl;
};

struct GuideInfo
{
    bool bShow = false;
    QString img;
};

// Credentials: held in memory only, never logged or written.
struct OcrInfo
{
    QString appId;
    QString apiKey;
    QString secretKey;
};

// Process-wide configuration store. GUI thread only.
class VORNCORE_EXPORT Vorncfg
{
public:
    static Vorncfg *getInstance();

    void loadCfg();
    void loadUserCfg();
    void saveCfg();
    void saveUserCfg();

    void readLogCfg();
    void readNewProductCfg();
    void readQuoteHttpSrvCfg();

    QString getLanguagePath();
    QString getLogCfgPath();
    QString getMenuConfigFile();
    QString getNewProductPath();
    QString getShortCutCfgPath();
    QString getShortCutDescriptPath();

    const ServerInfo &serverInfo() const;
    void getFileServerPath(QString &upPath, QString &downPath);
    QString getQaQuestionIp();
    QString getIndChainRootUrl(bool withTrailingSlash);
    OcrInfo getOcrInfo();
    QHash<QString, QList<tagSTCategories>> getLogCfgData();

    QString newProductCfg(const QString &key) const;
    void setProductCfg(const QString &key, const QString &value);
    QString quoteHttpSrvCfg(const QString &key) const;

    QMap<QString, GuideInfo> getGuideInfos();
    void setGuideInfos(const QMap<QString, GuideInfo> &guides);
    bool showFavoriteGuid();
    void setShowFavoriteGuid(bool show);
    QString hotInfoDebugUrl();

    bool firstShowShortKeyList() const;
    void setFirstShowShortKeyList(bool show);

    void setClientVersionType(int type);
    int getClientVersionType(int unused = 0) const;
    int getImType() const;
    int getQuoteConnectType() const;
    QString getStatisticsAppId() const;

    void setSysTime(qint64 seconds);
    qint64 getSysTime() const;

    // Test seams: point the application directory at another folder, and
    // return every value to its initial state (the directory stays).
    void setApplicationDirForTest(const QString &dir);
    void resetForTest();

private:
    friend class VornLog;

    Vorncfg();

    bool readServer();
    void readOcrInfo();
    void readGuideInfo();
    QMap<QString, GuideInfo> readGuideInfoByPath(const QString &path);
    void writeGuideInfo();

    QString getServerInfoFile();
    QString readQuoteHttpSrvPath();
    QString getApplicationPath();
    QString getExePath();
    QString appFile(const QString &relativePath);

    bool m_firstShowShortKeyList = true;
    qint64 m_sysTime = 0;
    QHash<QString, QString> m_newProduct;
    QHash<QString, QString> m_quoteHttpSrv;
    ServerInfo m_serverInfo;
    QHash<QString, QList<tagSTCategories>> m_logCfg;
    QMap<QString, GuideInfo> m_guideInfos;
    OcrInfo m_ocrInfo;
    int m_clientVersionType = 1;

    QString m_appDirForTest;
};
