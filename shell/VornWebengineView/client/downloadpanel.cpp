#include "client/downloadpanel.h"

#include "client/clientwebenginepage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineDownloadItem>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <iterator>
#include <limits>

namespace {
// File systems allow 255 bytes a name; the rest leaves room for " (n)" and
// for the engine's temporary suffix while the file arrives.
constexpr int kMaxNameBytes = 200;
constexpr int kMaxSuffixBytes = 20;
constexpr int kMaxNumbered = 999;
constexpr int kNoticeMs = 8000;
constexpr int kNoticeNameChars = 60;
// A transfer the engine leaves hanging (the server went away mid-file) would
// otherwise hold the bar, which takes one download at a time, for good.
constexpr int kDefaultStallMs = 60 * 1000;
int g_stallMs = kDefaultStallMs;

DownloadOpener::Confirm &confirmHook()
{
    static DownloadOpener::Confirm hook;
    return hook;
}

DownloadOpener::Open &openHook()
{
    static DownloadOpener::Open hook;
    return hook;
}

// The kinds of file that "Open" hands to the desktop; any other file only has
// its folder opened. A list of what may run can never be complete (installers,
// launchers, scripts of every language), a list of documents can.
bool isOpenableDocument(const QString &path)
{
    if (QFileInfo(path).isExecutable())
        return false;
    static const char *const kDocuments[] = {
        "application/pdf",
        "image/png", "image/jpeg", "image/gif", "image/bmp", "image/webp", "image/tiff",
        "text/plain", "text/csv",
        "application/msword", "application/vnd.ms-excel", "application/vnd.ms-powerpoint",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
        "application/vnd.openxmlformats-officedocument.presentationml.presentation",
        "application/vnd.oasis.opendocument.text", "application/vnd.oasis.opendocument.spreadsheet",
        "application/vnd.oasis.opendocument.presentation",
    };
    QMimeDatabase db;
    // The name decides the kind, exactly (a script type that counts as text
    // is not plain text); the content must not say otherwise, so a program
    // under a harmless name is not opened either.
    const QMimeType byName = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    const bool listed = std::any_of(std::begin(kDocuments), std::end(kDocuments),
                                    [&byName](const char *name) { return byName.name() == QLatin1String(name); });
    if (!listed)
        return false;
    const QMimeType byContent = db.mimeTypeForFile(path, QMimeDatabase::MatchContent);
    return byContent == byName || byName.inherits(byContent.name());
}
} // namespace

QString confinedDownloadName(const QString &proposed)
{
    QString name = proposed;
    const int cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    for (QChar &c : name) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            c = QLatin1Char('_');
    }
    name = name.trimmed();
    bool onlyDots = true;
    for (const QChar c : qAsConst(name))
        onlyDots = onlyDots && (c == QLatin1Char('.') || c.isSpace());
    if (onlyDots)
        return {};
    if (name.toUtf8().size() <= kMaxNameBytes)
        return name;
    // Too long: keep a short extension and shorten the rest, never in the
    // middle of a character.
    const QFileInfo info(name);
    QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    if (suffix.toUtf8().size() > kMaxSuffixBytes || suffix.size() >= name.size())
        suffix.clear();
    QString base = name.left(name.size() - suffix.size());
    const int room = kMaxNameBytes - suffix.toUtf8().size();
    while (!base.isEmpty() && base.toUtf8().size() > room) {
        base.chop(1);
        if (!base.isEmpty() && base.at(base.size() - 1).isHighSurrogate())
            base.chop(1);
    }
    base = base.trimmed();
    if (base.isEmpty())
        return {};
    return base + suffix;
}

QString freeDownloadPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || name.isEmpty())
        return {};
    const QDir dir(folder);
    const auto taken = [](const QString &path) {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    };
    QString path = dir.filePath(name);
    if (!taken(path))
        return path;
    const QFileInfo info(name);
    const bool hasSuffix = !info.suffix().isEmpty() && info.completeBaseName().size() > 0;
    const QString base = hasSuffix ? name.left(name.size() - info.suffix().size() - 1) : name;
    const QString suffix = hasSuffix ? QLatin1Char('.') + info.suffix() : QString();
    for (int n = 1; n <= kMaxNumbered; ++n) {
        path = dir.filePath(QStringLiteral("%1 (%2)%3").arg(base, QString::number(n), suffix));
        if (!taken(path))
            return path;
    }
    return {};
}

QUrl downloadOpenTarget(const QString &path)
{
    if (path.isEmpty())
        return {};
    if (!isOpenableDocument(path))
        return QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

void DownloadOpener::setConfirm(Confirm confirm)
{
    confirmHook() = std::move(confirm);
}

void DownloadOpener::setOpen(Open open)
{
    openHook() = std::move(open);
}

void DownloadOpener::offer(QWidget *parent, const QString &path)
{
    if (confirmHook()) {
        if (confirmHook()(parent, path))
            open(downloadOpenTarget(path));
        return;
    }
    // Not a modal loop: one on the stack would keep serving the link, and a
    // "delete webview" arriving meanwhile would free the box under it.
    auto *box = new QMessageBox(QMessageBox::Question, QObject::tr("Download finished"),
                                QObject::tr("Open \"%1\"?").arg(QFileInfo(path).fileName()),
                                QMessageBox::Yes | QMessageBox::No, parent);
    box->setObjectName(QStringLiteral("downloadFinishedBox"));
    box->setTextFormat(Qt::PlainText); // the name is the server's
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [path](int result) {
        if (result == QMessageBox::Yes)
            open(downloadOpenTarget(path));
    });
    box->show();
}

void DownloadOpener::open(const QUrl &url)
{
    if (openHook())
        openHook()(url);
    else
        QDesktopServices::openUrl(url);
}

DownLoadPanel::DownLoadPanel(QWebEngineDownloadItem *item, const QString &path, QWidget *parent)
    : QWidget(parent)
    , m_item(item)
    , m_path(path)
    , m_progress(new QProgressBar(this))
{
    setObjectName(QStringLiteral("downLoad"));
    setFixedSize(228, 20);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(5, 5, 5, 5);
    m_progress->setObjectName(QStringLiteral("progressUi"));
    m_progress->setFixedSize(188, 10);
    m_progress->setTextVisible(true);
    m_progress->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_progress);
}

DownLoadGroupWidgets::DownLoadGroupWidgets(QWidget *parent)
    : QWidget(parent)
    , m_rowLayout(new QHBoxLayout)
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_rowLayout->setContentsMargins(2, 0, 2, 0);
    m_rowLayout->setSpacing(1);
    outer->addLayout(m_rowLayout);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("downloadNotice"));
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->hide();
    outer->addWidget(m_notice);
    outer->addStretch();
    m_stallTimer = new QTimer(this);
    m_stallTimer->setSingleShot(true);
    connect(m_stallTimer, &QTimer::timeout, this, &DownLoadGroupWidgets::stalled);
}

DownloadStartGuard::DownloadStartGuard(Owns owns, QObject *parent)
    : QObject(parent)
    , m_owns(std::move(owns))
{
    m_clock.start();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

void DownloadStartGuard::dropOldPresses(qint64 now)
{
    while (!m_presses.isEmpty() && now - m_presses.first() > kUserStartMs)
        m_presses.removeFirst();
}

void DownloadStartGuard::programLoad(QWebEnginePage *page, const QUrl &url)
{
    m_programPage = page;
    m_programUrl = url.adjusted(QUrl::RemoveFragment);
    m_programOrigin = urlOrigin(url);
    m_pageNavigating = false;
}

void DownloadStartGuard::pageNavigates(const QWebEnginePage *page, const QUrl &url, int type)
{
    if (!page || !m_programPage || m_programPage.data() != page)
        return;
    if (type == QWebEnginePage::NavigationTypeTyped) {
        m_pageNavigating = false;
        return;
    }
    // The engine reports a page's script that moves it while it loads as a
    // redirect too; such a one comes from a document, the program's own or
    // one the page went to since. A redirect before the program's document
    // came is its server sending the program's load on: still that load.
    if (type != QWebEnginePage::NavigationTypeRedirect
        || page->history()->currentItem().originalUrl().adjusted(QUrl::RemoveFragment) == m_programUrl)
        m_pageNavigating = true;
    if (!m_pageNavigating) {
        m_programOrigin = urlOrigin(url);
        return;
    }
    // The page sends itself to another origin: that origin did not get the
    // program's load, nor what it allows.
    if (urlOrigin(url) != m_programOrigin)
        m_programPage.clear();
}

bool DownloadStartGuard::admit(const QWebEngineDownloadItem *item)
{
    QWebEnginePage *page = item ? item->page() : nullptr;
    if (!page || !m_owns || !m_owns(page))
        return false;
    // Only the page the program loaded may use what its load earned; a
    // pop-up, whoever opened it, needs a press.
    if (m_programPage && m_programPage.data() == page) {
        m_programPage.clear();
        return true;
    }
    dropOldPresses(m_clock.elapsed());
    if (m_presses.isEmpty())
        return false;
    m_presses.removeFirst();
    return true;
}

bool DownloadStartGuard::eventFilter(QObject *watched, QEvent *event)
{
    bool press = false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        press = true;
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        press = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
        break;
    }
    default:
        break;
    }
    if (!press || !watched->isWidgetType())
        return false;
    // The press reaches the engine's render widget inside the view; one the
    // widget leaves to its parent then reaches the view itself, and counts
    // only once.
    for (QWidget *w = static_cast<QWidget *>(watched)->parentWidget(); w; w = w->parentWidget()) {
        auto *view = qobject_cast<QWebEngineView *>(w);
        if (!view)
            continue;
        QWebEnginePage *page = view->page();
        if (page && m_owns && m_owns(page)) {
            const qint64 now = m_clock.elapsed();
            dropOldPresses(now);
            if (m_presses.size() < kMaxUserStarts)
                m_presses.append(now);
        }
        break;
    }
    return false;
}

void DownLoadGroupWidgets::noteUnaskedRefused(const QString &proposedName)
{
    show();
    showNotice(tr("Download of \"%1\" refused: the page started it without a click. Click its link to download it.")
                   .arg(proposedName.left(kNoticeNameChars)));
}

void DownLoadGroupWidgets::setStallTimeout(int ms)
{
    g_stallMs = ms > 0 ? ms : kDefaultStallMs;
}

void DownLoadGroupWidgets::stalled()
{
    QWebEngineDownloadItem *item = m_current.data();
    if (!item || !m_rows.contains(item->id()))
        return;
    qWarning() << "DownLoadGroupWidgets::stalled" << "no data for" << g_stallMs << "ms; download stopped";
    const QString name = item->downloadFileName();
    item->cancel();
    endRow(item);
    show();
    showNotice(tr("Download stopped: \"%1\" sent no data for too long.").arg(name.left(kNoticeNameChars)));
}

QStringList DownLoadGroupWidgets::filePaths() const
{
    QStringList paths;
    for (const DownLoadPanel *row : m_rows)
        paths << row->filePath();
    return paths;
}

QString DownLoadGroupWidgets::notice() const
{
    return m_notice->isHidden() ? QString() : m_notice->text();
}

void DownLoadGroupWidgets::showNotice(const QString &text)
{
    m_notice->setText(text);
    m_notice->show();
    const int serial = ++m_noticeSerial;
    QTimer::singleShot(kNoticeMs, this, [this, serial] {
        if (serial != m_noticeSerial)
            return;
        m_notice->hide();
        if (m_rows.isEmpty())
            hide();
    });
}

void DownLoadGroupWidgets::addDownload(QWebEngineDownloadItem *item)
{
    if (!item)
        return;
    const QWebEngineDownloadItem::DownloadState state = item->state();
    if (!m_rows.isEmpty()) {
        // One download at a time; a second one is refused, and said so,
        // rather than left for the engine to drop without a word.
        if (state == QWebEngineDownloadItem::DownloadRequested && !m_rows.contains(item->id())) {
            const QString proposed = item->downloadFileName();
            qWarning() << "DownLoadGroupWidgets::addDownload" << "refused: another download is running";
            item->cancel();
            showNotice(tr("Download of \"%1\" refused: another download is still running.")
                           .arg(proposed.left(kNoticeNameChars)));
        }
        return;
    }
    // Refused or ended by the bar of another frame: nothing to show.
    if (state != QWebEngineDownloadItem::DownloadRequested && state != QWebEngineDownloadItem::DownloadInProgress)
        return;
    ++m_noticeSerial;
    m_notice->hide();
    QString path;
    if (state == QWebEngineDownloadItem::DownloadRequested) {
        // The engine builds its proposal from the server's raw file name, so
        // "../" or an absolute name would leave the download folder. Only the
        // folder is taken from our profile; the name is reduced to its last
        // component, and a file already there is never written over.
        QWebEngineProfile *profile = item->page() ? item->page()->profile() : QWebEngineProfile::defaultProfile();
        const QString name = confinedDownloadName(item->downloadFileName());
        path = freeDownloadPath(profile->downloadPath(), name);
        if (path.isEmpty()) {
            qWarning() << "DownLoadGroupWidgets::addDownload" << "refused: no usable file name";
            const QString proposed = item->downloadFileName();
            item->cancel();
            showNotice(tr("Download refused: the file name \"%1\" cannot be used.")
                           .arg(proposed.left(kNoticeNameChars)));
            return;
        }
        item->setDownloadDirectory(QFileInfo(path).path());
        item->setDownloadFileName(QFileInfo(path).fileName());
    } else {
        path = QDir(item->downloadDirectory()).filePath(item->downloadFileName());
    }
    connect(item, &QWebEngineDownloadItem::finished, this, &DownLoadGroupWidgets::getFinish);
    connect(item, &QWebEngineDownloadItem::downloadProgress, this, &DownLoadGroupWidgets::downloadProgress);
    // A download that fails or is cancelled ends its row as well, so the bar
    // is free for the next one.
    connect(item, &QWebEngineDownloadItem::stateChanged, this, [this, item](QWebEngineDownloadItem::DownloadState now) {
        if (now == QWebEngineDownloadItem::DownloadCancelled || now == QWebEngineDownloadItem::DownloadInterrupted)
            endRow(item);
    });
    const quint32 id = item->id();
    connect(item, &QObject::destroyed, this, [this, id] { dropRow(id); });
    auto *row = new DownLoadPanel(item, path, this);
    m_rowLayout->addWidget(row);
    m_rows.insert(id, row);
    m_current = item;
    m_stallTimer->start(g_stallMs);
    if (state == QWebEngineDownloadItem::DownloadRequested) {
        m_startOnFinish = true;
        item->accept();
    }
}

void DownLoadGroupWidgets::downloadProgress(qint64 received, qint64 total)
{
    auto *item = qobject_cast<QWebEngineDownloadItem *>(sender());
    if (!item)
        return;
    DownLoadPanel *row = m_rows.value(item->id());
    if (!row)
        return;
    m_stallTimer->start(g_stallMs);
    // A progress bar counts in int; large files are shown in kibibytes.
    int shift = 0;
    while ((total >> shift) > std::numeric_limits<int>::max())
        shift += 10;
    row->progressBar()->setRange(0, static_cast<int>(qMax<qint64>(total, 0) >> shift));
    row->progressBar()->setValue(static_cast<int>(qMax<qint64>(received, 0) >> shift));
}

void DownLoadGroupWidgets::getFinish()
{
    endRow(qobject_cast<QWebEngineDownloadItem *>(sender()));
}

void DownLoadGroupWidgets::endRow(QWebEngineDownloadItem *item)
{
    if (!item)
        return;
    DownLoadPanel *row = m_rows.take(item->id());
    if (!row)
        return;
    disconnect(item, nullptr, this, nullptr);
    m_stallTimer->stop();
    m_current.clear();
    const QString path = row->filePath();
    m_rowLayout->removeWidget(row);
    row->deleteLater();
    hide();
    const bool start = m_startOnFinish;
    m_startOnFinish = false;
    // Only a file that arrived whole is offered; a cancelled or broken one is not.
    if (start && item->state() == QWebEngineDownloadItem::DownloadCompleted)
        DownloadOpener::offer(window(), path);
}

void DownLoadGroupWidgets::dropRow(quint32 id)
{
    DownLoadPanel *row = m_rows.take(id);
    if (!row)
        return;
    m_rowLayout->removeWidget(row);
    row->deleteLater();
    m_stallTimer->stop();
    m_startOnFinish = false;
    hide();
}
