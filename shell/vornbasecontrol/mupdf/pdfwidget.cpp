#include "mupdf/pdfwidget.h"

#include "httpclient/httpclient.h"
#include "loadingwidget.h"
#include "mupdf/pdflistviewex.h"
#include "privatefiles.h"
#include "vornuserdatamgr.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kListPage = 0;
constexpr int kLoadingPage = 1;
constexpr int kFailedPage = 2;
constexpr int kDownloadTimeoutMs = 10000;
// The most a downloaded report may hold: it is kept whole in memory until
// it is written to its temporary file; reports with charts run to a few
// tens of megabytes.
constexpr qint64 kMaxReportBytes = 64LL * 1024 * 1024;
constexpr auto kTempFolder = "pdf/tmp/";
constexpr auto kFailedText = "文档加载失败";

// The file name comes from our own counter; of the URL only a plain extension
// is kept, so that nothing from outside can steer the path.
QString fileSuffix(const QString &url)
{
    const int dot = url.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? url : url.mid(dot);
    static const QRegularExpression plainExtension(QStringLiteral("^\\.[A-Za-z0-9]{1,8}$"));
    return plainExtension.match(suffix).hasMatch() ? suffix : QString();
}

} // namespace

int PdfWidget::m_pdfid = 0;

PdfWidget::PdfWidget(QWidget *parent)
    : BaseWidget(parent, QString())
    , m_httpClient(new HttpClient(this))
    , m_stack(new QStackedWidget(this))
    , m_listView(new PdfListViewEx(this))
    , m_loading(new LoadingWidget(nullptr))
    , m_failed(new QLabel(QString::fromUtf8(kFailedText)))
    , m_downloadTimeoutMs(kDownloadTimeoutMs)
{
    m_callbacks.finished = [this](qint64 id, const QByteArray &body) { onFinshed(id, body); };
    m_callbacks.progress = [this](qint64 id, qint64 received, qint64 total) { onProgressed(id, received, total); };
    m_callbacks.error = [this](qint64 id, QNetworkReply::NetworkError code) { onError(id, code); };

    m_failed->setObjectName(QStringLiteral("pdfFailed"));
    m_failed->setAlignment(Qt::AlignCenter);
    m_failed->setTextFormat(Qt::PlainText);

    m_stack->addWidget(m_listView);
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_failed);
    m_stack->setCurrentIndex(kListPage);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    connect(m_listView, &PdfListViewEx::opened, this, &PdfWidget::listOpened);
}

void PdfWidget::setUrl(QString url)
{
    m_stack->setCurrentIndex(kLoadingPage);
    m_listView->clear();
    m_openingDownload = false;
    m_url = url;

    if (!m_localFile.isEmpty() && QFileInfo::exists(m_localFile))
        QFile::remove(m_localFile);

    const int n = m_pdfid++;
    m_localFile = VornUserDataMgr::getInstance()->getAllUsersDir() + QLatin1String(kTempFolder)
        + QString::number(n) + fileSuffix(url);

    const QDir folder = QFileInfo(m_localFile).absoluteDir();
    if (!folder.exists())
        folder.mkpath(QStringLiteral("."));

    downloadPdfFile(url);
}

void PdfWidget::setDownloadTimeout(int ms)
{
    m_downloadTimeoutMs = ms;
}

void PdfWidget::setPath(QString path)
{
    m_listView->clear();
    m_openingDownload = false;
    if (!path.isEmpty())
        m_listView->open(path);
    // A download still loading keeps its page; an earlier failure must not
    // hide the document just opened.
    if (m_stack->currentIndex() == kFailedPage)
        m_stack->setCurrentIndex(kListPage);
}

void PdfWidget::closeEvent(QCloseEvent *event)
{
    m_listView->closeEvent(event);
    if (!m_localFile.isEmpty() && QFileInfo::exists(m_localFile))
        QFile::remove(m_localFile);
}

void PdfWidget::downloadPdfFile(const QString &url)
{
    if (m_requestId != -1) {
        m_httpClient->cancle(m_requestId);
        m_requestId = -1;
    }
    m_requestId = m_httpClient->get(url, m_callbacks, m_downloadTimeoutMs, kMaxReportBytes);
}

void PdfWidget::onProgressed(qint64, qint64 received, qint64 total)
{
    m_stack->setCurrentIndex(received == total ? kListPage : kLoadingPage);
}

void PdfWidget::onError(qint64 id, QNetworkReply::NetworkError code)
{
    qDebug() << "pdf download" << id << "failed:" << code;
    m_listView->clear();
    m_openingDownload = false;
    showFailed();
}

void PdfWidget::showFailed()
{
    m_stack->setCurrentIndex(kFailedPage);
}

void PdfWidget::onFinshed(qint64 id, const QByteArray &body)
{
    qDebug() << id;
    QString reason;
    if (!PrivateFiles::saveWhole(m_localFile, body, &reason)) {
        qDebug() << "cannot write" << m_localFile << reason;
        m_listView->clear();
        showFailed();
        return;
    }
    // Progress reports never end on the list when the size was unknown; the
    // finished reply's document decides, once its pages are counted.
    m_listView->open(m_localFile);
    m_openingDownload = true;
    m_stack->setCurrentIndex(kLoadingPage);
}

void PdfWidget::listOpened(int pageCount)
{
    if (!m_openingDownload)
        return;
    m_openingDownload = false;
    m_stack->setCurrentIndex(pageCount > 0 ? kListPage : kFailedPage);
}
