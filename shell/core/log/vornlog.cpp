#include "vornlog.h"

#include "privatefiles.h"
#include "vorncfg.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>

#include <log4cpp/Appender.hh>
#include <log4cpp/Category.hh>
#include <log4cpp/Configurator.hh>
#include <log4cpp/FileAppender.hh>
#include <log4cpp/PatternLayout.hh>
#include <log4cpp/RollingFileAppender.hh>

#include <algorithm>
#include <cstdarg>
#include <memory>

namespace {

constexpr std::size_t kDefaultRollingMaxFileSize = 20 * 1024 * 1024; // bytes
constexpr unsigned int kRollingBackupCount = 3;
// The logs name the user's accounts and what they did: the owner's only.
constexpr mode_t kLogFileMode = 0600;
constexpr int kUnknownThreshold = 0;

std::atomic<std::size_t> g_rollingMaxFileSize{kDefaultRollingMaxFileSize};

// Set once the log's own statics are going, at the end of the program.
std::atomic<bool> g_staticsEnded{false};

struct EndOfStatics
{
    ~EndOfStatics() { g_staticsEnded = true; }
};

// Singletons made before the first line was logged end after the log's
// statics, and some still log as they end (a socket that closes): the table
// is never freed, and after log4cpp's registry has gone nothing is written.
const QHash<QString, int> &levelTable()
{
    static const QHash<QString, int> *const table = [] {
        // The registry first, then the mark: the mark ends before it.
        log4cpp::Category::getRoot();
        static EndOfStatics end;
        return new QHash<QString, int>{
            {QStringLiteral("NOTSET"), 800},
            {QStringLiteral("DEBUG"), 700},
            {QStringLiteral("INFO"), 600},
            {QStringLiteral("NOTICE"), 500},
            {QStringLiteral("WARN"), 400},
            {QStringLiteral("ERROR"), 300},
            {QStringLiteral("CRIT"), 200},
            {QStringLiteral("ALERT"), 100},
            {QStringLiteral("FATAL"), 0},
            {QStringLiteral("EMERG"), 0},
        };
    }();
    return *table;
}

std::unique_ptr<log4cpp::Appender> makeAppender(const tagSTCategories &entry, const std::string &path)
{
    const std::string name = entry.name.toStdString();
    if (entry.appender == QLatin1String("RollingFileAppender"))
        return std::make_unique<log4cpp::RollingFileAppender>(name, path, g_rollingMaxFileSize.load(),
                                                              kRollingBackupCount, true, kLogFileMode);
    if (entry.appender == QLatin1String("FileAppender"))
        return std::make_unique<log4cpp::FileAppender>(name, path, true, kLogFileMode);
    return nullptr;
}

} // namespace

VornLog::VornLog()
{
    createLogDir();
}

VornLog::~VornLog()
{
    log4cpp::Category::shutdown();
}

void VornLog::setRollingMaxFileSizeForTest(std::size_t bytes)
{
    g_rollingMaxFileSize = bytes;
}

void VornLog::createLogDir()
{
    // An empty path would put the folder in the working directory instead.
    const QString root = Vorncfg::getInstance()->getLogRootPath();
    if (!root.isEmpty() && PrivateFiles::makeFolder(root + QStringLiteral("/log")))
        PrivateFiles::tightenTree(root + QStringLiteral("/log"));
}

void VornLog::LogInfo(const QString &category, const QString &level, const char *format, ...)
{
    const QHash<QString, int> &levels = levelTable();
    if (g_staticsEnded)
        return;
    const auto priority = levels.constFind(level.toUpper());
    if (priority == levels.constEnd() || !format)
        return;

    log4cpp::Category &target = log4cpp::Category::getInstance(category.toStdString());
    va_list args;
    va_start(args, format);
    target.logva(*priority, format, args);
    va_end(args);
}

QString VornLog::peerText(const QString &text)
{
    // Controls, and the characters a viewer acts on rather than shows:
    // format characters (direction overrides and isolates, marks, zero
    // widths, the soft hyphen, tags) reorder or hide what the line holds,
    // line and paragraph separators end it.
    const auto escaped = [](uint code) {
        switch (QChar::category(code)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            return false;
        }
    };
    // Whole code points: a character beyond the first plane is escaped as
    // one, never half of its surrogate pair.
    const auto codeAt = [&text](int i, int *units) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            *units = 2;
            return QChar::surrogateToUcs4(c, text.at(i + 1));
        }
        *units = 1;
        return uint(c.unicode());
    };
    int units = 1;
    int first = 0;
    while (first < text.size() && !escaped(codeAt(first, &units)))
        first += units;
    if (first == text.size())
        return text;
    QString out = text.left(first);
    out.reserve(text.size() + 16);
    for (int i = first; i < text.size(); i += units) {
        const uint code = codeAt(i, &units);
        if (escaped(code))
            out += QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'));
        else
            out += text.mid(i, units);
    }
    return out;
}

void VornLog::initialization()
{
    const QHash<QString, QList<tagSTCategories>> config = Vorncfg::getInstance()->getLogCfgData();
    if (config.isEmpty())
        return;

    // Initialisation runs more than once (the configuration loader runs it
    // too); the configured categories start over, or every line would be
    // written once per run. One category may be named in several entries.
    for (auto group = config.cbegin(); group != config.cend(); ++group) {
        for (const tagSTCategories &entry : group.value())
            log4cpp::Category::getInstance(entry.name.toStdString()).removeAllAppenders();
    }

    const QString root = Vorncfg::getInstance()->getLogRootPath();
    if (root.isEmpty())
        return;
    PrivateFiles::makeFolder(root + QStringLiteral("/log"));
    for (auto group = config.cbegin(); group != config.cend(); ++group) {
        for (const tagSTCategories &entry : group.value()) {
            const QByteArray path = QFile::encodeName(root + QLatin1Char('/') + entry.fileName);
            std::unique_ptr<log4cpp::Appender> appender = makeAppender(entry, path.toStdString());
            if (!appender)
                continue;

            auto layout = std::make_unique<log4cpp::PatternLayout>();
            try {
                layout->setConversionPattern(entry.conversionPattern.toStdString());
            } catch (const log4cpp::ConfigureFailure &failure) {
                // A broken pattern must not cost the lines: keep the default "%m%n".
                qWarning() << "VornLog: bad ConversionPattern for" << entry.name << failure.what();
                layout = std::make_unique<log4cpp::PatternLayout>();
            }
            appender->setLayout(layout.release());
            appender->setThreshold(levelTable().value(entry.priority.toUpper(), kUnknownThreshold));
            log4cpp::Category::getInstance(entry.name.toStdString()).addAppender(appender.release());
        }
    }
}

AutoElapsedTimer::AutoElapsedTimer(const QString &name)
    : m_name(name)
{
    m_timer.start();
}

AutoElapsedTimer::~AutoElapsedTimer()
{
    QMessageLogger("log/vornlog", __LINE__, Q_FUNC_INFO).debug() << m_name << qint64(m_timer.elapsed());
}
