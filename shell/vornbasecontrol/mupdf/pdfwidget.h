#pragma once

#include "vornbasecontrol_global.h"
#include "basewidget.h"
#include "httpclient/httpclientcallback.h"

#include <QString>

class HttpClient;
class LoadingWidget;
class QLabel;
class PdfListViewEx;
class QStackedWidget;

// Shows a PDF document, downloaded from a URL into a numbered temporary file
// under the all-users folder's "pdf/tmp/", or read from a local path. A
// download that fails, times out or brings no readable document ends on a
// failure page instead of the loading animation; a downloaded document
// shows the loading page until its pages are counted.
class VORNBASECONTROL_EXPORT PdfWidget : public BaseWidget
{
    Q_OBJECT
public:
    explicit PdfWidget(QWidget *parent = nullptr);

    void setUrl(QString url);
    void setPath(QString path);

    // How long a download may take before it counts as failed; 10 s unless
    // set. Applies to the next setUrl.
    void setDownloadTimeout(int ms);

    // Number of the next temporary file, shared by every viewer of the process.
    static int m_pdfid;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void downloadPdfFile(const QString &url);
    void onFinshed(qint64 id, const QByteArray &body);
    void onProgressed(qint64 id, qint64 received, qint64 total);
    void onError(qint64 id, QNetworkReply::NetworkError code);
    void showFailed();
    void listOpened(int pageCount);

    QString m_url;
    HttpClientCallBack m_callbacks;
    HttpClient *m_httpClient;
    QString m_localFile;
    qint64 m_requestId = -1;
    QStackedWidget *m_stack;
    PdfListViewEx *m_listView;
    LoadingWidget *m_loading;
    QLabel *m_failed;
    int m_downloadTimeoutMs;
    // A downloaded document is being opened: its page count decides
    // between the list and the failure page.
    bool m_openingDownload = false;
};
