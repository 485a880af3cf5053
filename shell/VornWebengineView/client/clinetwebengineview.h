#pragma once

#include "vornwebengineview_global.h"
#include "client/renderresume.h"

#include <QElapsedTimer>
#include <QString>
#include <QUrl>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <vector>

class ClientWebengineCore;
class ClientWebEnginePage;
class ClientWebPopupWindow;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QWebEngineDownloadItem;

class VORNWEBENGINEVIEW_EXPORT ClinetWebEngineView : public QWebEngineView
{
    Q_OBJECT
public:
    ClinetWebEngineView(ClientWebengineCore *core, QWidget *parent, const QString &token,
                        const QString &channelName);
    ~ClinetWebEngineView() override;

    void recv(const QString &message);
    void setSellId(int id, const QString &serverName);
    int getShellId() const { return m_shellId; }
    void parentWndKeyPressEvent(QKeyEvent *event);

signals:
    void signalSend(const QString &text);
    void signaldownloadRequested(QWebEngineDownloadItem *item);
    // A download the page started without the user's say was refused.
    void signalDownloadRefused(const QString &proposedName);

public slots:
    void slotNavigationRequest(const QString &url, int type, bool isMainFrame, const QString &filter);
    void slotWebchnnelRead(const QString &text);
    void slotUrlChanged(const QUrl &url);
    void slotLoadStarted();
    void slotLoadProgress(int progress);
    void slotLoadFinished(bool ok);
    void slotTitleChanged(const QString &title);
    void slotSelectionChanged();
    void slotIconUrlChanged(const QUrl &url);
    void slotRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);
    void slotDownloadRequested(QWebEngineDownloadItem *item);
    void OnFullScreenRequested(QWebEngineFullScreenRequest request);

protected:
    void timerEvent(QTimerEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    QWebEngineView *createWindow(QWebEnginePage::WebWindowType type) override;

private:
    void notify(const QString &name, const std::function<void(class WebMessageParse &)> &fill = {});
    void resumeRender();
    // Loads and reloads the main program asked for; a reload (also after a
    // crash) loads the program's last address afresh.
    void programLoad(const QUrl &url, bool asSetUrl);
    void programReload();
    // Loads the program's last address again, after a crash too.
    void reloadProgramUrl();
    // The address asked for last becomes the one to reload if it committed
    // as a page (an error page too) and did not turn into a download.
    void settleProgramUrl();
    void programLoadFinished(bool ok);
    // Reads the mark of the document on show: atAsk when the program asks
    // for a load, else to learn whether that load's document has come.
    void readDocumentMark(bool atAsk);
    void documentMarkRead(const QString &mark, bool atAsk);
    // The same for the load asked before the pending one, while it is not
    // known whether its document came.
    void undecidedMarkRead(quint64 serial, const QString &mark, bool atAsk);
    // The page is left as the dead render process left it, and says so.
    void showRenderStopped(bool shown);
    // While a page loads its view says so and hides the page before it: the
    // address on show is already the new one.
    void showLoading(bool shown);
    bool ownsPage(const QWebEnginePage *page) const;

    int m_shellId = -1;
    QString m_serverName;
    ClientWebengineCore *m_core = nullptr;
    ClientWebEnginePage *m_page = nullptr;
    QString m_token;
    QString m_channelName;
    // The address the program last asked this view to show that loaded as
    // a page, and the one it asked for since, until that is known.
    QUrl m_programUrl;
    QUrl m_pendingProgramUrl;
    bool m_pendingStarted = false;
    bool m_pendingEnded = false;
    bool m_pendingCommitted = false;
    bool m_pendingDownloaded = false;
    // The pending load's own document is on show (not one the page before
    // made look like it with a history call), told by the documents' marks.
    bool m_pendingDocumentCame = false;
    QString m_markAtAsk;
    bool m_markAtAskKnown = false;
    quint64 m_loadSerial = 0;
    bool m_rendererGone = false;
    quint64 m_programSerial = 0;
    QUrl m_undecidedUrl;
    quint64 m_undecidedSerial = 0;
    QString m_undecidedMark;
    bool m_undecidedMarkKnown = false;
    QWebEngineView *m_fullScreenView = nullptr;
    std::vector<ClientWebPopupWindow *> m_popups;
    class DownloadStartGuard *m_downloadGuard = nullptr;
    int m_resumeTimer = -1;
    bool m_renderLost = false;
    // Set first in the destructor: late script answers are dropped.
    bool m_ending = false;
    RenderResumeThrottle m_throttle;
    QElapsedTimer m_crashClock;
    QLabel *m_renderStopped = nullptr;
    QWidget *m_loading = nullptr;
    QProgressBar *m_loadingBar = nullptr;
};
