#include "client/downloadpanel.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWebEngineDownloadItem>

#include <limits>

namespace {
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

bool couldRun(const QString &path)
{
    const QFileInfo info(path);
    if (info.isExecutable())
        return true;
    static const char *const kRunnable[] = {
        "application/x-desktop",       "application/x-executable", "application/x-sharedlib",
        "application/x-pie-executable", "application/x-shellscript", "application/x-msdownload",
        "application/x-ms-dos-executable", "application/x-perl",   "text/x-python",
        "application/x-python",        "application/x-ruby",       "application/java-archive",
        "application/x-java-archive",  "application/vnd.appimage", "application/x-csh",
    };
    QMimeDatabase db;
    // Both by name and by content: a script with a harmless suffix is still a script.
    for (const QMimeType &mime : {db.mimeTypeForFile(path, QMimeDatabase::MatchExtension),
                                  db.mimeTypeForFile(path, QMimeDatabase::MatchContent)}) {
        for (const char *name : kRunnable) {
            if (mime.inherits(QLatin1String(name)))
                return true;
        }
    }
    return false;
}
} // namespace

QUrl downloadOpenTarget(const QString &path)
{
    if (path.isEmpty())
        return {};
    if (couldRun(path))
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

bool DownloadOpener::confirm(QWidget *parent, const QString &path)
{
    if (confirmHook())
        return confirmHook()(parent, path);
    return QMessageBox::question(parent, QObject::tr("Download finished"),
                                 QObject::tr("Open \"%1\"?").arg(QFileInfo(path).fileName()))
        == QMessageBox::Yes;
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
    outer->addStretch();
}

void DownLoadGroupWidgets::addDownload(QWebEngineDownloadItem *item)
{
    if (!item || !m_rows.isEmpty())
        return;
    connect(item, &QWebEngineDownloadItem::finished, this, &DownLoadGroupWidgets::getFinish);
    connect(item, &QWebEngineDownloadItem::downloadProgress, this, &DownLoadGroupWidgets::downloadProgress);
    const QString path = QDir(item->downloadDirectory()).filePath(item->downloadFileName());
    if (item->downloadFileName().isEmpty())
        return;
    auto *row = new DownLoadPanel(item, path, this);
    m_rowLayout->addWidget(row);
    m_rows.insert(item->id(), row);
    if (item->state() == QWebEngineDownloadItem::DownloadRequested) {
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
    // A progress bar counts in int; large files are shown in kibibytes.
    int shift = 0;
    while ((total >> shift) > std::numeric_limits<int>::max())
        shift += 10;
    row->progressBar()->setRange(0, static_cast<int>(qMax<qint64>(total, 0) >> shift));
    row->progressBar()->setValue(static_cast<int>(qMax<qint64>(received, 0) >> shift));
}

void DownLoadGroupWidgets::getFinish()
{
    auto *item = qobject_cast<QWebEngineDownloadItem *>(sender());
    if (!item)
        return;
    DownLoadPanel *row = m_rows.take(item->id());
    if (!row)
        return;
    const QString path = row->filePath();
    m_rowLayout->removeWidget(row);
    row->deleteLater();
    hide();
    const bool start = m_startOnFinish;
    m_startOnFinish = false;
    // Only a file that arrived whole is offered; a cancelled or broken one is not.
    if (start && item->state() == QWebEngineDownloadItem::DownloadCompleted
        && DownloadOpener::confirm(window(), path))
        DownloadOpener::open(downloadOpenTarget(path));
}
