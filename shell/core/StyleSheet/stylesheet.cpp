// The crash log shows where a line came from, in release builds too.
#ifndef QT_MESSAGELOGCONTEXT
#define QT_MESSAGELOGCONTEXT
#endif

#include "StyleSheet/stylesheet.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QResource>

namespace {

// Neither Black (0) nor White (1), so the first SetStyle with either passes the check for an
// unchanged style.
constexpr auto kNoStyleYet = 2;
// The skins are drawn for this text size.
constexpr auto kSkinFontPixelSize = 12;
const char kBlackRccPattern[] = "%1theme-black.rcc";
const char kWhiteRccPattern[] = "%1theme-white.rcc";
const char kImSheetFolder[] = ":/clientImQss/qss";
const char kSheetFolder[] = ":/qss";

// Ends in exactly one separator, since the patterns above join the file name straight on:
// "/opt/app" gives "/opt/app/theme-black.rcc". The application object must exist by then, so the
// first GetInstance call has to come after it is built.
QString applicationFolder()
{
    QString folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    if (!folder.endsWith(QDir::separator()))
        folder.append(QDir::separator());
    return folder;
}

} // namespace

CStyleSheet::CStyleSheet(QObject *parent)
    : QObject(parent)
    , m_eStyleSheet(static_cast<EStyleSheet>(kNoStyleYet))
    , m_blackRccPath(QString::fromLatin1(kBlackRccPattern).arg(applicationFolder()))
    , m_whiteRccPath(QString::fromLatin1(kWhiteRccPattern).arg(applicationFolder()))
{
}

CStyleSheet::~CStyleSheet() = default;

CStyleSheet *CStyleSheet::GetInstance()
{
    static CStyleSheet instance;
    return &instance;
}

CStyleSheet::EStyleSheet CStyleSheet::getEStyleSheet() const
{
    return m_eStyleSheet;
}

void CStyleSheet::SetStyle(EStyleSheet style)
{
    if (style == m_eStyleSheet)
        return;

    // Both skins are read through the same resource folders, so the old file has to go before the
    // new one is registered, or its sheets could still answer for the new skin.
    if (!m_currentRccPath.isEmpty()) {
        const bool ok = QResource::unregisterResource(m_currentRccPath, QString());
        qDebug() << "unregisterResource:" << m_currentRccPath << ok;
    }

    if (style == Black)
        m_currentRccPath = m_blackRccPath;
    else if (style == White)
        m_currentRccPath = m_whiteRccPath;
    // A value other than Black or White leaves the path as it was; with no skin loaded yet that
    // path is empty, and nothing is recorded or signalled.
    if (m_currentRccPath.isEmpty())
        return;

    m_eStyleSheet = style;
    registerCurrentAndApply(m_eStyleSheet);
}

// Compares resource paths where SetStyle compares the recorded code. After SetStyle(Black),
// ChangeStyle(White) loads the white file while getEStyleSheet still answers Black.
void CStyleSheet::ChangeStyle(EStyleSheet style)
{
    const QString oldPath = m_currentRccPath;
    const QString *target = nullptr;
    if (style == Black)
        target = &m_blackRccPath;
    else if (style == White)
        target = &m_whiteRccPath;
    if (target) {
        // Leaves before the unregistering below, so asking for the loaded skin again neither
        // reloads it nor emits the signal.
        if (m_currentRccPath == *target)
            return;
        m_currentRccPath = *target;
    }
    if (m_currentRccPath.isEmpty())
        return;

    if (!oldPath.isEmpty()) {
        const bool ok = QResource::unregisterResource(oldPath, QString());
        qDebug() << "unregisterResource:" << oldPath << ok;
    }
    registerCurrentAndApply(style);
}

// The sheet text is cached under sheetKey, so the qss files are read only on the first successful
// use of a key, while their resource is registered. When registration fails, font and sheet stay
// as they were, but sigStyleChanged is emitted all the same.
void CStyleSheet::registerCurrentAndApply(int sheetKey)
{
    const bool ok = QResource::registerResource(m_currentRccPath, QString());
    if (ok) {
        if (!m_styleSheets.contains(sheetKey))
            m_styleSheets.insert(sheetKey, loadStyle(QString::fromLatin1(kImSheetFolder))
                                               + loadStyle(QString::fromLatin1(kSheetFolder)));
        if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
            // The application's font rather than a sheet rule: a sheet's font
            // size would also replace the larger fonts that single widgets
            // (a dialog's heading, a page caption) set for themselves.
            QFont font = QApplication::font();
            // A font sized in points reports a pixel size of -1 and is therefore set to 12 as
            // well.
            if (font.pixelSize() != kSkinFontPixelSize) {
                font.setPixelSize(kSkinFontPixelSize);
                QApplication::setFont(font);
            }
            app->setStyleSheet(m_styleSheets.value(sheetKey));
        }
    }
    qDebug() << "registerResource:" << m_currentRccPath << ok;
    emit sigStyleChanged();
}

// Joins the folder's qss files in name order, skipping those that cannot be opened. Order matters:
// between rules of equal weight the later one wins, so the kSheetFolder sheets override the
// kImSheetFolder ones.
QString CStyleSheet::loadStyle(const QString &folder)
{
    QDir dir(folder);
    dir.setNameFilters(QStringList() << QStringLiteral("*.qss"));
    QString text;
    for (const QString &name : dir.entryList()) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        text += QString::fromUtf8(file.readAll());
        file.close();
    }
    return text;
}
