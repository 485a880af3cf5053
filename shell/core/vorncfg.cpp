/*
 * Loads the program's settings from JSON files, keeps them in one shared object and writes back
 * the parts the user can change. loadCfg reads what does not depend on the logged-in user;
 * loadUserCfg reads the indicator definitions, laying the user's copy over the application's, and
 * so belongs after log-in. The indicators are held both as plain structures for readers and as a
 * JSON object for saving, and setIndiInfo keeps these in step. A file that cannot be read leads to
 * a warning and default values, and saving goes through one helper that replaces a file whole.
 */
#include "vorncfg.h"

#include "jsonbinding/vornjsonconvert.h"
#include "jsonfiles.h"
#include "log/vornlog.h"
#include "privatefiles.h"
#include "vornuserdatamgr.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QSet>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const char kNewProductCategory[] = "NEWPRODUCT";
const char kInfoLevel[] = "INFO";
const char kStaticStockUrlKey[] = "Static_Stock_Url";

constexpr int kImTypeCustomer = 2;
constexpr int kImTypeAdviser = 4;
constexpr int kImTypeUnknown = -1;
constexpr int kQuoteConnectTypeDefault = 1;
constexpr int kQuoteConnectTypeEdition3 = 21;
constexpr char16_t kStatisticsAppIdUnknown = 0xFFFF;

struct Edition
{
    int edition;
    int imType;
    int quoteConnectType;
    char16_t statisticsAppId;
};

constexpr Edition kEditions[] = {
    {1, kImTypeCustomer, kQuoteConnectTypeDefault, u'2'},
    {2, kImTypeCustomer, kQuoteConnectTypeDefault, u'5'},
    {3, kImTypeCustomer, kQuoteConnectTypeEdition3, u'4'},
    {4, kImTypeAdviser, kQuoteConnectTypeDefault, kStatisticsAppIdUnknown},
};
// Used for a version type that has no row in the table. The callers therefore get a complete row
// in every case and need no check of their own.
constexpr Edition kUnknownEdition = {0, kImTypeUnknown, kQuoteConnectTypeDefault, kStatisticsAppIdUnknown};

// The reference points into constant tables, so it stays valid for the whole run.
const Edition &editionOf(int edition)
{
    for (const Edition &row : kEditions) {
        if (row.edition == edition)
            return row;
    }
    return kUnknownEdition;
}

// Gives the free functions in this namespace the same once-per-file warning that the class uses.
void warnUnreadableCfg(const QString &path, const QString &why)
{
    Vorncfg::warnUnreadableCfg(path, why);
}

// Returns a reference so that setNoticeHandler can assign through it. The handler lives outside
// the Vorncfg object, which is why resetForTest does not remove it.
Vorncfg::NoticeHandler &noticeHandler()
{
    // Never destroyed: an exit() at any moment may still load or save.
    static auto *handler = new Vorncfg::NoticeHandler;
    return *handler;
}

// Without a handler standard error has it already.
void tellUser(const QString &title, const QString &text)
{
    if (noticeHandler())
        noticeHandler()(title, text);
}

// Why the file there cannot be read as a settings file: empty when it can,
// and when there is none.
QString unreadableBecause(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows symbolic links and is false for a link whose target is gone. The second
    // test lets such a link go on to open(), which then supplies the reason; only a path with
    // nothing at all counts as no file.
    if (!info.exists() && !info.isSymLink())
        return QString();
    if (info.isDir())
        return QStringLiteral("a folder");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // An empty file is also a parse error, so it is reported as unreadable and not taken for an
    // empty set of settings.
    if (error.error != QJsonParseError::NoError)
        return error.errorString();
    if (!doc.isObject())
        return QStringLiteral("not an object");
    return QString();
}

// A settings file rewritten whole: the complete new file or the old one.
// A failure is logged with its reason; *failure gets the file and the reason
// for the caller that tells the user.
bool saveSettingsFile(const QString &path, const QByteArray &bytes, QString *failure, bool *opened = nullptr)
{
    QString reason;
    if (PrivateFiles::saveWhole(path, bytes, &reason, opened))
        return true;
    qWarning().noquote() << "settings file" << path << "could not be saved (" + reason + "); the old file is kept";
    // The text joins the path in the platform's own notation with the reason, ready to be shown. A
    // caller that passes null gets only the log entry and the return value.
    if (failure)
        *failure = QStringLiteral("%1：%2").arg(QDir::toNativeSeparators(path), reason);
    return false;
}

QString allUsersFile(const QString &name)
{
    return VornUserDataMgr::getInstance()->getAllUsersDir() + name;
}

// Accepts only a JSON number that is whole and fits an int: 8080 gives 8080, while 80.5,
// 3000000000 and the text "8080" all give 0. The range has to be tested before the cast, because
// converting a double that does not fit is undefined.
int wholeNumberOrZero(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (std::floor(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(number);
}

// Addresses are logged without their query values.
QString withoutQuery(const QString &address)
{
    // Cutting at "?" and then at "#" also covers an address whose fragment comes first: both
    // "a/b?k=1#c" and "a/b#c?k=1" become "a/b".
    return address.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
}

// The text is passed as an argument and not as the format, so a percent sign in it is not taken
// for a conversion.
void log(const char *text)
{
    VornLog::Instance().LogInfo(QString::fromLatin1(kNewProductCategory), QString::fromLatin1(kInfoLevel), "%s", text);
}

// Shared by the new-product and the quote-HTTP files: one object whose
// values are all taken as text.
void readTextMap(const char *function, const QString &path, QHash<QString, QString> &map, bool logDoing)
{
    // The map is not cleared: keys found in the file are added or replaced and the others stay. An
    // empty path or a file that cannot be opened ends the function after the "start!" entry,
    // without a warning, since the file may simply not be there.
    const QByteArray name(function);
    log((name + " start!").constData());
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (doc.isNull() || error.error != QJsonParseError::NoError) {
        warnUnreadableCfg(path, error.errorString());
        VornLog::Instance().LogInfo(QString::fromLatin1(kNewProductCategory), QString::fromLatin1(kInfoLevel),
                                    "%s failed!reson:%s", function, error.errorString().toUtf8().constData());
    } else {
        if (logDoing)
            log((name + " doing!").constData());
        // A valid document that is not an object gives an empty map here, so nothing is inserted.
        // Numbers and booleans become their text, 5 turning into "5", while a nested object turns
        // into an empty string.
        const QVariantMap values = doc.object().toVariantMap();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            map.insert(it.key(), it.value().toString());
    }
    file.close();
    log((name + " end!").constData());
}

// Writes the same three keys that readGuideInfoByPath reads. The name is the map's key and not
// part of GuideInfo, so it has to be passed in separately.
QJsonObject guideEntry(const QString &name, const GuideInfo &info)
{
    return QJsonObject{
        {QStringLiteral("bShow"), info.bShow},
        {QStringLiteral("img"), info.img},
        {QStringLiteral("name"), name},
    };
}

const char kUserIndiFileName[] = "/indiinfo.json";
// The largest value of a 16-bit colour channel, used to compare opacities in the steps in which
// QColor stores them.
constexpr int kAlphaScale = 0xFFFF;
// Seventeen significant digits are enough to reproduce any double exactly, so trying more would
// gain nothing.
constexpr int kMaxSignificantDigits = 17;

// Without a current user directory the user copy's path is the bare file name.
bool inUserDirectory(const QString &path)
{
    // sizeof counts the terminating zero, hence the subtraction. The bare name has 14 characters,
    // so only a longer path has a directory in front of it.
    return path.size() > int(sizeof(kUserIndiFileName) - 1);
}

std::string utf8(const QJsonValue &value)
{
    return value.toString().toStdString();
}

QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

// Returns an invalid colour for a value that is not text or not a known colour; colourText later
// writes such a colour as black.
QColor colourFromText(const QJsonValue &value)
{
    const QString text = value.toString();
    // isValidColor first: the parser warns on every unknown name.
    return QColor::isValidColor(text) ? QColor(text) : QColor();
}

QString colourText(const QColor &colour)
{
    // HexRgb leaves the opacity out, which is why the writer stores it separately under "AlphaF".
    return colour.isValid() ? colour.name(QColor::HexRgb) : QStringLiteral("#000000");
}

// The shortest decimal that reads back to the same opacity, so that 0.5
// is written as 0.5 although the colour keeps its opacity in 16 bits.
double opacityForFile(const QColor &colour)
{
    // An opacity of 0.5 is stored as 32768 of 65535 and reads back as about 0.5000076. With one
    // digit the candidate is 0.5, and 0.5 * 65535 = 32767.5 rounds to 32768 again, so 0.5 is
    // written.
    const double exact = colour.alphaF();
    const int alpha = qRound(exact * kAlphaScale);
    for (int digits = 1; digits <= kMaxSignificantDigits; ++digits) {
        const double candidate = QString::number(exact, 'g', digits).toDouble();
        if (qRound(candidate * kAlphaScale) == alpha)
            return candidate;
    }
    return exact;
}

// A key that is absent leaves the default of IndiParamInfo in place. The name is taken without a
// check because readIndiItem passes on only objects whose name is text.
IndiParamInfo readIndiParam(const QJsonObject &object)
{
    IndiParamInfo param;
    param.name = utf8(object.value(QStringLiteral("name")));
    if (object.contains(QStringLiteral("value")))
        param.value = VornJsonConvert::toInt(object.value(QStringLiteral("value")));
    if (object.contains(QStringLiteral("minvalue")))
        param.minvalue = VornJsonConvert::toInt(object.value(QStringLiteral("minvalue")));
    if (object.contains(QStringLiteral("maxvalue")))
        param.maxvalue = VornJsonConvert::toInt(object.value(QStringLiteral("maxvalue")));
    if (object.value(QStringLiteral("des")).isString())
        param.des = utf8(object.value(QStringLiteral("des")));
    return param;
}

IndiResultInfo readIndiResult(const QJsonObject &object)
{
    IndiResultInfo line;
    line.screenname = utf8(object.value(QStringLiteral("screenname")));
    if (object.contains(QStringLiteral("isVisible")))
        line.isVisible = VornJsonConvert::toInt(object.value(QStringLiteral("isVisible")));
    // The single colour goes into slot 0. If a "colorGroup" array follows, its first entry
    // replaces it, so the group wins when both are present.
    if (object.value(QStringLiteral("color")).isString())
        line.colors[0] = colourFromText(object.value(QStringLiteral("color")));
    const QJsonValue group = object.value(QStringLiteral("colorGroup"));
    if (group.isArray()) {
        const QJsonArray colours = group.toArray();
        for (int i = 0; i < colours.size(); ++i) {
            // An entry that is not an object reads as an empty one and stores an invalid colour,
            // so the entries after it keep their index.
            const QJsonObject entry = colours.at(i).toObject();
            QColor colour;
            if (entry.value(QStringLiteral("color")).isString())
                colour = colourFromText(entry.value(QStringLiteral("color")));
            const double opacity = entry.value(QStringLiteral("AlphaF")).toDouble(0.0);
            // An "AlphaF" that is absent, not a number or 0 leaves the opacity the colour already
            // has. Other values are limited to 0..1, the range setAlphaF accepts, so 1.5 becomes
            // 1.
            if (entry.contains(QStringLiteral("AlphaF")) && opacity != 0.0)
                colour.setAlphaF(std::clamp(opacity, 0.0, 1.0));
            line.colors[i] = colour;
        }
    }
    if (object.contains(QStringLiteral("linewidth")))
        line.linewidth = VornJsonConvert::toInt(object.value(QStringLiteral("linewidth")));
    if (object.value(QStringLiteral("dsc")).isString())
        line.dsc = utf8(object.value(QStringLiteral("dsc")));
    if (object.contains(QStringLiteral("drawType")))
        line.drawType = VornJsonConvert::toInt(object.value(QStringLiteral("drawType")));
    if (object.value(QStringLiteral("icon")).isString())
        line.icon = utf8(object.value(QStringLiteral("icon")));
    if (object.value(QStringLiteral("bShowName")).isBool())
        line.bShowName = object.value(QStringLiteral("bShowName")).toBool();
    return line;
}

// Builds one indicator from its JSON object. Values that are missing or of the wrong type keep the
// defaults of IndiItemInfo, and position, the index in the file's array, serves as the id until a
// numeric "id" replaces it.
IndiItemInfo readIndiItem(const QJsonObject &object, int position)
{
    IndiItemInfo info;
    info.id = position;
    info.name = utf8(object.value(QStringLiteral("name")));
    // Both helpers write to the field only when the JSON type fits, so a number where text is
    // expected does not wipe out a default.
    const auto text = [&object](const char *key, std::string &field) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString())
            field = utf8(value);
    };
    const auto flag = [&object](const char *key, bool &field) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isBool())
            field = value.toBool();
    };
    if (object.value(QStringLiteral("id")).isDouble())
        info.id = VornJsonConvert::toInt(object.value(QStringLiteral("id")));
    text("frontIcon", info.frontIcon);
    text("script", info.script);
    text("screenname", info.screenname);
    // The writer stores the help address; reading it back keeps it across a save.
    text("strHelpUrl", info.strHelpUrl);
    flag("bLocalCalc", info.bLocalCalc);
    flag("showInBar", info.showInBar);
    flag("bCalcMaxMinValue", info.bCalcMaxMinValue);
    if (object.contains(QStringLiteral("drawPan")))
        info.drawPan = VornJsonConvert::toInt(object.value(QStringLiteral("drawPan")));

    const QJsonValue params = object.value(QStringLiteral("param"));
    if (params.isArray()) {
        // Parameters without a text name are skipped, and so are result lines without a text
        // "screenname" further down. The rest keep their order in the file.
        for (const QJsonValue &element : params.toArray()) {
            if (element.isObject() && element.toObject().value(QStringLiteral("name")).isString())
                info.param.push_back(readIndiParam(element.toObject()));
        }
    }
    const QJsonValue results = object.value(QStringLiteral("result"));
    if (results.isArray()) {
        for (const QJsonValue &element : results.toArray()) {
            const QJsonObject line = element.toObject();
            if (line.value(QStringLiteral("screenname")).isString())
                info.result.push_back(readIndiResult(line));
        }
    }
    return info;
}

} // namespace

Vorncfg *Vorncfg::getInstance()
{
    // Never destroyed: an exit() from inside any modal loop saves the
    // settings after the statics built since the start are gone.
    static auto *instance = new Vorncfg;
    return instance;
}

Vorncfg::Vorncfg() = default;

// Replaces the previous handler. An empty one switches the notices off, because tellUser tests it
// before calling.
void Vorncfg::setNoticeHandler(NoticeHandler handler)
{
    noticeHandler() = std::move(handler);
}

// A configuration file that is there but cannot be read as JSON leaves its
// settings at their defaults; that is said once per file (a warning reaches
// the crash log and standard error), not silently.
void Vorncfg::warnUnreadableCfg(const QString &path, const QString &why)
{
    // Never destroyed: an exit() at any moment may still save the settings.
    static auto *warned = new QSet<QString>;
    if (warned->contains(path))
        return;
    warned->insert(path);
    qWarning().noquote() << "configuration file" << path << "is not valid JSON (" + why + "): its settings keep their defaults";
}

void Vorncfg::setApplicationDirForTest(const QString &dir)
{
    m_appDirForTest = dir;
}

void Vorncfg::resetForTest()
{
    // Assigning a fresh object resets this member too, so it is carried across by hand. The notice
    // handler and the set of files already warned about are not members and survive the reset.
    const QString dir = m_appDirForTest;
    *this = Vorncfg();
    m_appDirForTest = dir;
}

// The log settings come first because the readers after them write to the log. Each reader copes
// with a missing file by itself, so one failure does not stop the others.
void Vorncfg::loadCfg()
{
    readLogCfg();
    readServer();
    readNewProductCfg();
    readQuoteHttpSrvCfg();
    readOcrInfo();
    readGuideInfo();
}

// Separate from loadCfg because the path of the user's file depends on who is logged in. Called
// without a current user, it loads the application's definitions alone.
void Vorncfg::loadUserCfg()
{
    readIndiInfo();
}

// Of the settings loaded by loadCfg only the guides are written; changes made through
// setProductCfg stay in memory.
bool Vorncfg::saveCfg(QString *failure)
{
    return writeGuideInfo(failure);
}

bool Vorncfg::saveUserCfg(QString *failure)
{
    return writeIndiInfo(failure);
}

void Vorncfg::readLogCfg()
{
    QFile file(getLogCfgPath());
    if (!file.open(QIODevice::ReadOnly))
        return;

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        warnUnreadableCfg(file.fileName(), error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not an object"));
    // The old categories are cleared only once the new document has proved usable, so a damaged
    // file leaves the previous ones in force.
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        m_logCfg.clear();
        // toObject() gives an empty object for a missing or wrongly typed level, so an incomplete
        // file ends in an empty set of categories and needs no check at each step.
        const QJsonObject groups = doc.object()
                                       .value(QStringLiteral("logCfg"))
                                       .toObject()
                                       .value(QStringLiteral("categories"))
                                       .toObject();
        for (auto group = groups.constBegin(); group != groups.constEnd(); ++group) {
            QList<tagSTCategories> entries;
            const QJsonArray array = group.value().toArray();
            for (const QJsonValue &item : array) {
                if (!item.isObject())
                    continue;
                const QJsonObject object = item.toObject();
                tagSTCategories entry;
                entry.name = object.value(QStringLiteral("name")).toString();
                entry.priority = object.value(QStringLiteral("priority")).toString();
                entry.appender = object.value(QStringLiteral("appender")).toString();
                entry.fileName = object.value(QStringLiteral("fileName")).toString();
                entry.layout = object.value(QStringLiteral("layout")).toString();
                entry.conversionPattern = object.value(QStringLiteral("ConversionPattern")).toString();
                entries.append(entry);
            }
            m_logCfg.insert(group.key(), entries);
        }
    }
    file.close();
    // Runs after the categories have been stored, and also after a parse error, but not when the
    // file could not be opened.
    VornLog::Instance().initialization();
}

// Returns false, with the earlier values untouched, when the file cannot be opened or parsed.
// Otherwise every field below is assigned, so a key missing from the file empties its field and
// does not keep an older value.
bool Vorncfg::readServer()
{
    VORN_LOG_GUARD_ENTER(QStringLiteral("Vorncfg::readServer"));

    QFile file(getServerInfoFile());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (doc.isNull()) {
        warnUnreadableCfg(file.fileName(), error.errorString());
        return false;
    }

    const QJsonObject root = doc.object();
    const auto text = [&root](const char *key) { return root.value(QLatin1String(key)).toString(); };
    // Six of the addresses below are this base followed by a fixed path. The base itself is not
    // stored, so a change to it takes effect only through another read.
    const QString staticStockUrl = text(kStaticStockUrlKey);

    m_serverInfo.updateVersion = text("Update_Version");
    m_serverInfo.authUrl = text("Auth_Url");
    m_serverInfo.apiUrl = text("Api_Url");
    const QJsonObject dataServer = root.value(QStringLiteral("Data_Server")).toObject();
    m_serverInfo.dataServerIp = dataServer.value(QStringLiteral("IP")).toString();
    // The port must be a JSON number; written as text it becomes 0.
    m_serverInfo.dataServerPort = wholeNumberOrZero(dataServer.value(QStringLiteral("Port")));
    m_serverInfo.dataServerSecret = dataServer.value(QStringLiteral("Secret")).toString();
    m_serverInfo.countInfoUrl = staticStockUrl + QStringLiteral("/getfile/content-with-count");
    m_serverInfo.plateInfoUrl = staticStockUrl + QStringLiteral("/getfile/plateinfo");
    m_serverInfo.indexInfoUrl = staticStockUrl + QStringLiteral("/getfile/indexinfo");
    m_serverInfo.indexStocksUrl = staticStockUrl + QStringLiteral("/getfile/indexstocks");
    m_serverInfo.stockInfoUrl = staticStockUrl + QStringLiteral("/getfile/stockinfo");
    m_serverInfo.plateChainUrl = staticStockUrl + QStringLiteral("/getfile/platechain");
    m_serverInfo.infoSysUrl = text("Info_Sys_Url");
    m_serverInfo.infoSysH5Url = text("Info_Sys_H5_Url");
    m_serverInfo.infoQuoteUrl = text("Info_Quote_Url");
    m_serverInfo.dumpUrl = text("Dump_Url");
    m_serverInfo.statisticsUrl = text("Statistics_Url");
    m_serverInfo.fileServerUp = text("FileServer_Up");
    m_serverInfo.fileServerDown = text("FileServer_Down");
    qDebug() << Q_FUNC_INFO << withoutQuery(m_serverInfo.fileServerUp) << withoutQuery(m_serverInfo.fileServerDown);
    m_serverInfo.qaQuestionIp = text("qaquestionIp");
    m_serverInfo.indChainRootUrl = text("IndChainRootUrl");
    return true;
}

void Vorncfg::readNewProductCfg()
{
    readTextMap("readNewProductCfg", getNewProductPath(), m_newProduct, true);
}

void Vorncfg::readQuoteHttpSrvCfg()
{
    readTextMap("readQuoteHttpSrvCfg", readQuoteHttpSrvPath(), m_quoteHttpSrv, false);
}

void Vorncfg::readOcrInfo()
{
    QJsonDocument doc;
    // A failed read leaves the values from an earlier load as they are. After a successful one, a
    // missing key becomes an empty string.
    if (!JsonFiles::read(appFile(QStringLiteral("cfg/ocr_info.json")), doc))
        return;
    const QJsonObject object = doc.object();
    m_ocrInfo.appId = object.value(QStringLiteral("app_id")).toString();
    m_ocrInfo.apiKey = object.value(QStringLiteral("api_key")).toString();
    m_ocrInfo.secretKey = object.value(QStringLiteral("secret_key")).toString();
}

void Vorncfg::readGuideInfo()
{
    // The all-users file is loaded first and the application's file only fills in names it lacks.
    // If the first has A hidden and the second has A and B shown, the result is A hidden and B
    // shown, so a guide the user has dismissed stays dismissed while newly added ones still
    // appear.
    m_guideInfos = readGuideInfoByPath(allUsersFile(QStringLiteral("guide.json")));
    const QMap<QString, GuideInfo> defaults = readGuideInfoByPath(appFile(QStringLiteral("cfg/guide.json")));
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        if (!m_guideInfos.contains(it.key()))
            m_guideInfos.insert(it.key(), it.value());
    }
}

QMap<QString, GuideInfo> Vorncfg::readGuideInfoByPath(const QString &path)
{
    QMap<QString, GuideInfo> guides;
    // This check is only for the warning. A file that does not exist gives an empty reason and
    // stays silent, which is the normal case before the first save.
    const QString why = unreadableBecause(path);
    if (!why.isEmpty())
        warnUnreadableCfg(path, why);
    QJsonDocument doc;
    if (!JsonFiles::read(path, doc) || !doc.isObject())
        return guides;
    const QJsonArray array = doc.object().value(QStringLiteral("guide")).toArray();
    for (const QJsonValue &item : array) {
        if (!item.isObject())
            continue;
        const QJsonObject object = item.toObject();
        const QString name = object.value(QStringLiteral("name")).toString();
        // The name is the map key, so an entry without one cannot be stored. If a name occurs
        // twice, the later entry replaces the earlier.
        if (name.isEmpty())
            continue;
        GuideInfo info;
        info.bShow = object.value(QStringLiteral("bShow")).toBool(false);
        info.img = object.value(QStringLiteral("img")).toString();
        guides.insert(name, info);
    }
    return guides;
}

bool Vorncfg::writeGuideInfo(QString *failure)
{
    QJsonArray array;
    // Writes the merged map, including the defaults taken from the application's file. From then
    // on those entries come from the all-users file, and later changes to the same names in the
    // application's file have no effect.
    for (auto it = m_guideInfos.cbegin(); it != m_guideInfos.cend(); ++it)
        array.append(guideEntry(it.key(), it.value()));
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("guide"), array}}).toJson(QJsonDocument::Indented);
    bool opened = false;
    const bool saved = saveSettingsFile(allUsersFile(QStringLiteral("guide.json")), bytes, failure, &opened);
    qDebug() << (opened ? "File open!" : "File open error");
    return saved;
}

QString Vorncfg::appFile(const QString &relativePath)
{
    return getApplicationPath() + QLatin1Char('/') + relativePath;
}

QString Vorncfg::getLanguagePath() { return appFile(QStringLiteral("cfg/qt_zh_CN.qm")); }
QString Vorncfg::getLogCfgPath() { return appFile(QStringLiteral("cfg/log.cfg")); }
QString Vorncfg::getMenuConfigFile() { return appFile(QStringLiteral("cfg/menus.json")); }
QString Vorncfg::getNewProductPath() { return appFile(QStringLiteral("cfg/newproduct.json")); }
QString Vorncfg::getShortCutCfgPath() { return appFile(QStringLiteral("cfg/shortcut/shortcut.json")); }
QString Vorncfg::getShortCutDescriptPath() { return appFile(QStringLiteral("cfg/shortcut/shortcutdescript.ini")); }
QString Vorncfg::getServerInfoFile() { return appFile(QStringLiteral("cfg/server.json")); }
QString Vorncfg::readQuoteHttpSrvPath() { return appFile(QStringLiteral("cfg/quotehttpaddress.json")); }

// The test directory replaces the real one here and in getApplicationPath. Trailing slashes are
// removed one by one, so "/data//" becomes "/data", and the size test keeps a lone "/" from
// turning into an empty path.
QString Vorncfg::getLogRootPath()
{
    if (!m_appDirForTest.isEmpty())
        return m_appDirForTest;
    QString dir = VornUserDataMgr::getInstance()->getAllUsersDir();
    while (dir.endsWith(QLatin1Char('/')) && dir.size() > 1)
        dir.chop(1);
    return dir;
}

QString Vorncfg::getApplicationPath()
{
    if (!m_appDirForTest.isEmpty())
        return m_appDirForTest;
    return QCoreApplication::applicationDirPath();
}

QString Vorncfg::getExePath()
{
    return QCoreApplication::applicationFilePath();
}

const ServerInfo &Vorncfg::serverInfo() const
{
    return m_serverInfo;
}

void Vorncfg::getFileServerPath(QString &upPath, QString &downPath)
{
    upPath = m_serverInfo.fileServerUp;
    downPath = m_serverInfo.fileServerDown;
}

QString Vorncfg::getQaQuestionIp()
{
    return m_serverInfo.qaQuestionIp;
}

// Works on a copy, so the stored address stays as it was read. The slash is added only if it is
// missing; an empty address then becomes "/".
QString Vorncfg::getIndChainRootUrl(bool withTrailingSlash)
{
    QString url = m_serverInfo.indChainRootUrl;
    if (withTrailingSlash && !url.endsWith(QLatin1Char('/')))
        url.append(QLatin1Char('/'));
    return url;
}

OcrInfo Vorncfg::getOcrInfo()
{
    return m_ocrInfo;
}

QHash<QString, QList<tagSTCategories>> Vorncfg::getLogCfgData()
{
    return m_logCfg;
}

// An unknown key gives an empty string, which cannot be told apart from a key stored with an empty
// value.
QString Vorncfg::newProductCfg(const QString &key) const
{
    return m_newProduct.value(key);
}

void Vorncfg::setProductCfg(const QString &key, const QString &value)
{
    m_newProduct.insert(key, value);
}

QString Vorncfg::quoteHttpSrvCfg(const QString &key) const
{
    return m_quoteHttpSrv.value(key);
}

QMap<QString, GuideInfo> Vorncfg::getGuideInfos()
{
    return m_guideInfos;
}

void Vorncfg::setGuideInfos(const QMap<QString, GuideInfo> &guides)
{
    m_guideInfos = guides;
}

// Reads the file on every call and keeps no copy. The answer is true when the file is missing or
// unreadable or has no "show" key, but false when the key holds something other than a boolean.
bool Vorncfg::showFavoriteGuid()
{
    QJsonDocument doc;
    if (!JsonFiles::read(allUsersFile(QStringLiteral("favGuide.json")), doc) || !doc.isObject())
        return true;
    const QJsonObject object = doc.object();
    if (!object.contains(QStringLiteral("show")))
        return true;
    return object.value(QStringLiteral("show")).toBool(false);
}

void Vorncfg::setShowFavoriteGuid(bool show)
{
    // Saved at once and not at the next saveCfg. A failure is logged only, since no text is
    // collected for the user.
    saveSettingsFile(allUsersFile(QStringLiteral("favGuide.json")),
                     QJsonDocument(QJsonObject{{QStringLiteral("show"), show}}).toJson(QJsonDocument::Indented), nullptr);
}

QString Vorncfg::hotInfoDebugUrl()
{
    QFile file(allUsersFile(QStringLiteral("hotInfoDebugUrl.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString content = QString::fromUtf8(file.readAll());
    // Only non-empty text is checked as an address. An empty result thus covers a missing file, an
    // empty one and one without a valid address.
    if (!content.isEmpty() && !QUrl(content, QUrl::TolerantMode).isValid())
        return QString();
    return content;
}

bool Vorncfg::firstShowShortKeyList() const
{
    return m_firstShowShortKeyList;
}

void Vorncfg::setFirstShowShortKeyList(bool show)
{
    m_firstShowShortKeyList = show;
}

void Vorncfg::setClientVersionType(int type)
{
    m_clientVersionType = type;
}

int Vorncfg::getClientVersionType(int) const
{
    return m_clientVersionType;
}

// Looked up on each call, so a later setClientVersionType takes effect immediately. Types 1 to 3
// give 2, type 4 gives 4 and any other type gives -1.
int Vorncfg::getImType() const
{
    return editionOf(m_clientVersionType).imType;
}

int Vorncfg::getQuoteConnectType() const
{
    return editionOf(m_clientVersionType).quoteConnectType;
}

// The result has exactly one character in every case. Type 1 gives "2" and type 3 gives "4", while
// type 4 and unknown types give the character 0xFFFF, so testing for an empty string does not
// detect them.
QString Vorncfg::getStatisticsAppId() const
{
    return QString(QChar(editionOf(m_clientVersionType).statisticsAppId));
}

void Vorncfg::setSysTime(qint64 seconds)
{
    m_sysTime = seconds;
}

qint64 Vorncfg::getSysTime() const
{
    return m_sysTime;
}

// The reference is to the live list. loadUserCfg clears and refills it, so iterators and element
// references must not be kept across that call; setIndiInfo replaces an element in place. The same
// goes for the two maps below.
const std::vector<IndiItemInfo> &Vorncfg::getIndiList() const
{
    return m_indiList;
}

const std::map<std::string, IndiItemInfo> &Vorncfg::getIndiMap() const
{
    return m_indiMap;
}

const std::map<int, IndiItemInfo> &Vorncfg::getIndiIndexMap() const
{
    return m_indiIndexMap;
}

// Answers from the application's definitions, without the user's changes, so it can be used to go
// back to them. An unknown name gives a default-built item.
IndiItemInfo Vorncfg::getDefaultIndiInfo(const QString &name) const
{
    return m_indiDefaults.value(name, IndiItemInfo());
}

// Replaces an existing indicator in the list, in both maps and in the JSON copy that writeIndiInfo
// saves. The first three are matched by name and the JSON copy by id, so both have to agree with
// the loaded item for all four to change. Nothing is added when there is no match, and nothing
// reaches the disk before saveUserCfg.
void Vorncfg::setIndiInfo(const IndiItemInfo &info)
{
    const auto sameName = [&info](const IndiItemInfo &item) { return item.name == info.name; };
    const auto listed = std::find_if(m_indiList.begin(), m_indiList.end(), sameName);
    if (listed != m_indiList.end())
        *listed = info;
    // Searched by name although the map is keyed by id; the entry keeps its old key whatever id
    // the new value carries.
    for (auto &entry : m_indiIndexMap) {
        if (sameName(entry.second)) {
            entry.second = info;
            break;
        }
    }
    const auto named = m_indiMap.find(info.name);
    if (named != m_indiMap.end())
        named->second = info;

    // Taking a handle writes the key back; a store that was never loaded
    // keeps its JSON copy without "Indi".
    if (!m_indiInfoRaw.has_Indi())
        return;
    int match = -1;
    {
        // This handle is used only for the search and ends with the block, so the one taken
        // further down is the only one open when the element is replaced.
        VornJsonArray<IndiItemRaw> indi = m_indiInfoRaw.Indi();
        for (int i = 0; i < indi.size(); ++i) {
            VornJsonArray<IndiItemRaw>::NODE_REF element = indi[i];
            const int id = element.id();
            if (id == info.id) {
                match = i;
                break;
            }
        }
    }
    if (match < 0)
        return;
    // Has to be a new object, because indiInfoToRaw appends to the parameter and result arrays and
    // does not clear them first.
    IndiItemRaw raw;
    indiInfoToRaw(info, raw);
    VornJsonArray<IndiItemRaw> indi = m_indiInfoRaw.Indi();
    VornJsonArray<IndiItemRaw>::NODE_REF element = indi[match];
    element = raw;
}

void Vorncfg::readIndiInfo()
{
    // Creates the "Indi" key with an empty array, so that setIndiInfo sees a loaded store and a
    // repeated load does not append to the old entries.
    m_indiInfoRaw.set_Indi(VornJsonArray<IndiItemRaw>());
    m_indiList.clear();
    m_indiMap.clear();
    m_indiIndexMap.clear();

    const QString userPath = getUserIndiInfoPath();
    // The mark belongs to one load. Without clearing it, a file that has since become readable
    // would still be left out of saving.
    m_userIndiInfoKept.clear();
    // Must come before the file is read. Once the damaged file has been moved away, the read below
    // finds nothing and the application's definitions are used unchanged.
    if (inUserDirectory(userPath))
        keepDamagedUserIndiInfo(userPath);
    const std::vector<IndiItemInfo> user
        = inUserDirectory(userPath) ? readIndiInfoFile(userPath) : std::vector<IndiItemInfo>();
    const QString appPath = getIndiInfoPath();
    const QString appWhy = unreadableBecause(appPath);
    if (!appWhy.isEmpty())
        warnUnreadableCfg(appPath, appWhy);
    const std::vector<IndiItemInfo> app = readIndiInfoFile(appPath);

    // The application's file decides which indicators exist and in what order; the user's file
    // only replaces entries with the same id. With application ids 1, 2, 3 and user ids 2 and 9,
    // the result is 1, the user's 2, and 3, while 9 is left out.
    std::vector<IndiItemInfo> merged = app;
    if (!user.empty()) {
        // The pointers lead into the user vector, which is constant and outlives the map. If an id
        // occurs twice, emplace keeps the first item.
        std::map<int, const IndiItemInfo *> userById;
        for (const IndiItemInfo &item : user)
            userById.emplace(item.id, &item);
        for (IndiItemInfo &item : merged) {
            const auto found = userById.find(item.id);
            if (found != userById.end())
                item = *found->second;
        }
    }

    {
        VornJsonArray<IndiItemRaw> indi = m_indiInfoRaw.Indi();
        for (const IndiItemInfo &item : merged) {
            m_indiList.push_back(item);
            // The list keeps every item, but in the two maps a later item with the same name or id
            // replaces the earlier one.
            m_indiMap[item.name] = item;
            m_indiIndexMap[item.id] = item;
            IndiItemRaw raw;
            indiInfoToRaw(item, raw);
            indi.array().append(raw.toJsonObject());
        }
    }

    // Taken from the application's items and not from the merged ones, so that getDefaultIndiInfo
    // does not return the user's changes.
    for (const IndiItemInfo &item : app)
        m_indiDefaults.insert(fromUtf8(item.name), item);
}

// The user's own settings file that cannot be read is not written over with
// the defaults at the next save: it is kept aside, as it was, and the user
// is told once where it went.
void Vorncfg::keepDamagedUserIndiInfo(const QString &path)
{
    // An empty reason means that the file is readable or does not exist; neither calls for a copy
    // or a notice.
    const QString why = unreadableBecause(path);
    if (why.isEmpty())
        return;
    const QString title = QStringLiteral("系统提示");
    const QString aside = PrivateFiles::keepAside(path);
    if (aside.isEmpty()) {
        qWarning().noquote() << "settings file" << path << "cannot be read (" + why
                + ") nor moved aside: its settings keep their defaults and it is not written over";
        // writeIndiInfo compares its path with this mark and leaves the file alone, so the damaged
        // original stays on disk until a later load.
        m_userIndiInfoKept = path;
        tellUser(title, QStringLiteral("个人设置文件已损坏，已恢复默认设置；原文件 %1 无法另存，本次的设置不会保存。")
                            .arg(QDir::toNativeSeparators(path)));
        return;
    }
    qWarning().noquote() << "settings file" << path << "cannot be read (" + why + "): kept as" << aside
                         << "; its settings keep their defaults";
    tellUser(title, QStringLiteral("个人设置文件已损坏，已恢复默认设置，原文件保存为 %1").arg(QDir::toNativeSeparators(aside)));
}

std::vector<IndiItemInfo> Vorncfg::readIndiInfoFile(const QString &path)
{
    AutoElapsedTimer timer(QString::fromLatin1(Q_FUNC_INFO));
    // The same empty list stands for a missing file, an unreadable one and one without an "Indi"
    // array. Callers that need to tell these apart use unreadableBecause.
    std::vector<IndiItemInfo> items;
    QJsonDocument doc;
    if (!JsonFiles::read(path, doc) || !doc.isObject())
        return items;
    const QJsonValue indi = doc.object().value(QStringLiteral("Indi"));
    if (!indi.isArray())
        return items;
    const QJsonArray elements = indi.toArray();
    // position counts skipped elements too. If the first element has no name and the second has no
    // id, the second gets id 1, its index in the file.
    for (int position = 0; position < elements.size(); ++position) {
        const QJsonValue element = elements.at(position);
        if (!element.isObject() || !element.toObject().value(QStringLiteral("name")).isString())
            continue;
        items.push_back(readIndiItem(element.toObject(), position));
    }
    return items;
}

// Fills a JSON item from the plain structure, the reverse of readIndiItem. It appends to the
// arrays in out, so the caller must pass a new object.
void Vorncfg::indiInfoToRaw(const IndiItemInfo &info, IndiItemRaw &out)
{
    out.id() = info.id;
    out.name() = fromUtf8(info.name);
    out.script() = fromUtf8(info.script);
    out.screenname() = fromUtf8(info.screenname);
    out.strHelpUrl() = fromUtf8(info.strHelpUrl);
    out.bLocalCalc() = info.bLocalCalc;
    out.frontIcon() = fromUtf8(info.frontIcon);
    out.drawPan() = info.drawPan;
    out.bCalcMaxMinValue() = info.bCalcMaxMinValue;
    out.showInBar() = info.showInBar;

    for (const IndiParamInfo &param : info.param) {
        IndiParamRaw raw;
        raw.name() = fromUtf8(param.name);
        raw.value() = param.value;
        raw.minvalue() = param.minvalue;
        raw.maxvalue() = param.maxvalue;
        raw.des() = fromUtf8(param.des);
        // The complete parameter is appended as a JSON object, so raw has to be filled before this
        // line. The handle is taken anew in each round and ends with it.
        VornJsonArray<IndiParamRaw> params = out.param();
        params.array().append(raw.toJsonObject());
    }

    for (const IndiResultInfo &line : info.result) {
        IndiResultRaw raw;
        raw.screenname() = fromUtf8(line.screenname);
        raw.dsc() = fromUtf8(line.dsc);
        raw.bShowName() = line.bShowName;
        raw.isVisible() = line.isVisible;
        raw.drawType() = line.drawType;
        raw.linewidth() = line.linewidth;
        raw.icon() = fromUtf8(line.icon);
        // Without colours neither "color" nor "colorGroup" is written. Otherwise the first colour
        // is stored in both, which agrees with the reader, where the group's first entry replaces
        // the single colour. One opaque red gives "#ff0000" in both places, with "AlphaF" 1.
        if (!line.colors.isEmpty()) {
            raw.color() = colourText(line.colors.first());
            for (const QColor &colour : line.colors) {
                IndiResultColorGroupRaw group;
                group.color() = colourText(colour);
                group.AlphaF() = opacityForFile(colour);
                VornJsonArray<IndiResultColorGroupRaw> colours = raw.colorGroup();
                colours.array().append(group.toJsonObject());
            }
        }
        VornJsonArray<IndiResultRaw> results = out.result();
        results.array().append(raw.toJsonObject());
    }
}

// Writes the whole merged set, not just the changed items. It also returns true when it
// deliberately writes nothing, so true does not prove that a file was written.
bool Vorncfg::writeIndiInfo(QString *failure)
{
    const QString path = getUserIndiInfoPath();
    // Nothing is saved without a current user, because the path would then lie at the root of the
    // file system. Nor is a damaged file overwritten that could not be moved aside.
    if (!inUserDirectory(path) || path == m_userIndiInfoKept)
        return true;
    // A load that found no application copy leaves nothing to write; the
    // user's own definitions on disk are kept rather than emptied.
    const bool nothingToWrite = m_indiInfoRaw.QJsonObject::value(QStringLiteral("Indi")).toArray().isEmpty();
    // Both conditions are needed: an empty set may still be written where the user's file holds no
    // indicators, but not over one that does.
    if (nothingToWrite && !readIndiInfoFile(path).empty())
        return true;
    return saveSettingsFile(path, m_indiInfoRaw.toJson(true), failure);
}

QString Vorncfg::getIndiInfoPath()
{
    return appFile(QStringLiteral("cfg/indiinfo.json"));
}

QString Vorncfg::getUserIndiInfoPath()
{
    VornUserDataMgr *users = VornUserDataMgr::getInstance();
    // Before log-in the stand-in still names a "default" folder; no user
    // directory is current then.
    const QString dir = users->currentUserId().isEmpty() ? QString() : users->getCurrUserDir();
    // The constant begins with a slash, so an empty directory leaves just those 14 characters, the
    // case inUserDirectory tests for.
    return dir + QLatin1String(kUserIndiFileName);
}
