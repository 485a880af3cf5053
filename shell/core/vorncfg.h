#pragma once

#include "vorncore_global.h"
#include "log/stcategories.h"
#include "log/vornlogguard.h"
#include "jsonbinding/indiinforaw.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

struct ServerInfo
{
    QString updateVersion;
    QString authUrl;
    QString apiUrl;
    QString dataServerIp;
    int dataServerPort = 0;
    // What the quote server asks each log-in to carry as its password
    // ("Data_Server": {"Secret": ...}); empty: none. A secret: never logged.
    QString dataServerSecret;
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

// Texts are UTF-8.
struct IndiParamInfo
{
    std::string name;
    int value = 0;
    int minvalue = 0;
    int maxvalue = 0;
    std::string des;
};

struct IndiResultInfo
{
    std::string screenname;
    std::string dsc;
    bool bShowName = true;
    int isVisible = 1;
    int drawType = 0;
    QMap<int, QColor> colors;
    QMap<int, QString> textByIndex;
    int linewidth = 1;
    std::string icon;
    bool flag = false;
};

struct IndiItemInfo
{
    static constexpr int kNoId = -1;

    int id = kNoId;
    std::string name;
    std::string frontIcon;
    std::string script;
    std::string screenname;
    std::string strHelpUrl;
    bool bLocalCalc = false;
    bool showInBar = true;
    int drawPan = 0;
    bool bCalcMaxMinValue = true;
    std::vector<IndiParamInfo> param;
    std::vector<IndiResultInfo> result;
};

// Process-wide configuration store. GUI thread only.
class VORNCORE_EXPORT Vorncfg
{
public:
    static Vorncfg *getInstance();

    void loadCfg();
    void loadUserCfg();
    // False when a file could not be written (logged with its reason; the
    // old file stays as it was); *failure then names the file and why.
    bool saveCfg(QString *failure = nullptr);
    bool saveUserCfg(QString *failure = nullptr);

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

    // Indicator definitions: empty until loadUserCfg. The references stay
    // valid for the store's life, but loadUserCfg refills the containers.
    const std::vector<IndiItemInfo> &getIndiList() const;
    const std::map<std::string, IndiItemInfo> &getIndiMap() const;
    const std::map<int, IndiItemInfo> &getIndiIndexMap() const;
    IndiItemInfo getDefaultIndiInfo(const QString &name) const;
    void setIndiInfo(const IndiItemInfo &info);

    // Test seams: point the application directory at another folder, and
    // return every value to its initial state (the directory stays).
    void setApplicationDirForTest(const QString &dir);
    void resetForTest();

    // What the user is told about their settings file (a damaged one kept
    // aside) goes to this handler, which the program sets (its box) and a
    // test sets to take the words; without one it is on standard error only.
    using NoticeHandler = std::function<void(const QString &title, const QString &text)>;
    static void setNoticeHandler(NoticeHandler handler);

    // A configuration file that is there but cannot be read as JSON: said
    // once per file on standard error and in the crash log, its settings
    // keep their defaults.
    static void warnUnreadableCfg(const QString &path, const QString &why);

private:
    friend class VornLog;

    Vorncfg();

    bool readServer();
    void readOcrInfo();
    void readGuideInfo();
    QMap<QString, GuideInfo> readGuideInfoByPath(const QString &path);
    bool writeGuideInfo(QString *failure);

    void readIndiInfo();
    void keepDamagedUserIndiInfo(const QString &path);
    std::vector<IndiItemInfo> readIndiInfoFile(const QString &path);
    void indiInfoToRaw(const IndiItemInfo &info, IndiItemRaw &out);
    bool writeIndiInfo(QString *failure);
    QString getIndiInfoPath();
    QString getUserIndiInfoPath();

    QString getServerInfoFile();
    QString readQuoteHttpSrvPath();
    QString getApplicationPath();
    // Where the log files' relative names start: the user's shared folder,
    // as the program folder is read-only once installed (a test's
    // application folder when one is set).
    QString getLogRootPath();
    QString getExePath();
    QString appFile(const QString &relativePath);

    bool m_firstShowShortKeyList = true;
    qint64 m_sysTime = 0;
    QHash<QString, QString> m_newProduct;
    QHash<QString, QString> m_quoteHttpSrv;
    ServerInfo m_serverInfo;
    QHash<QString, QList<tagSTCategories>> m_logCfg;
    QMap<QString, GuideInfo> m_guideInfos;
    // The user's settings file found damaged and left where it is (it could
    // not be moved aside): it is not written over in this session.
    QString m_userIndiInfoKept;
    OcrInfo m_ocrInfo;
    int m_clientVersionType = 1;

    IndiInfoRaw m_indiInfoRaw;
    std::vector<IndiItemInfo> m_indiList;
    std::map<std::string, IndiItemInfo> m_indiMap;
    QMap<QString, IndiItemInfo> m_indiDefaults;
    std::map<int, IndiItemInfo> m_indiIndexMap;

    QString m_appDirForTest;
};
