#pragma once

#include "vornwebengineview_global.h"

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QTimer;
class QEvent;
class QWebEnginePage;
class QWebEngineDownloadItem;

// What the desktop gets to open for a finished download: the file itself for
// a document (PDF, common pictures, plain text, office documents, CSV) whose
// content agrees with its name, only its folder for anything else. A download
// is never started as a program.
VORNWEBENGINEVIEW_EXPORT QUrl downloadOpenTarget(const QString &path);

// The name a server's proposed file name may be saved under: its last path
// component, control characters replaced, shortened to fit a file system's
// name limit; empty when nothing usable is left (empty, "." or "..").
VORNWEBENGINEVIEW_EXPORT QString confinedDownloadName(const QString &proposed);

// A path inside folder for name that does not name anything yet: the name
// itself, else "base (1).ext", "base (2).ext" and so on; empty when none is free.
VORNWEBENGINEVIEW_EXPORT QString freeDownloadPath(const QString &folder, const QString &name);

// How a finished download is offered and opened. The offer is a box that
// does not block: it closes with its parent, so a frame that goes away while
// it is open takes it along. Tests may answer it through the confirm hook.
struct VORNWEBENGINEVIEW_EXPORT DownloadOpener
{
    using Confirm = std::function<bool(QWidget *parent, const QString &path)>;
    using Open = std::function<void(const QUrl &url)>;
    static void setConfirm(Confirm confirm);
    static void setOpen(Open open);
    static void offer(QWidget *parent, const QString &path);
    static void open(const QUrl &url);
};

// Which downloads the pages of one view (its own and those of the pop-ups it
// opened, at any depth) may start without the user's say. Each load the
// program itself asks of the view's own page may start one, on that load's
// origin (where the program's load itself is sent on included); a page moving
// itself elsewhere earns nothing and takes nothing of what the load earned to
// the other origin, and a pop-up never starts one by itself.
// Any further one must follow the user's own press in one of these views (a
// mouse button, a touch, Return, Enter or Space), one download for each
// press, taken within kUserStartMs of it. The engine tells nothing of a
// download's user gesture, so the presses are watched on their way to the
// views. GUI thread only.
class VORNWEBENGINEVIEW_EXPORT DownloadStartGuard : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kUserStartMs = 10 * 1000;
    // A burst of presses earns no more than this many downloads.
    static constexpr int kMaxUserStarts = 8;
    using Owns = std::function<bool(const QWebEnginePage *page)>;
    // Only downloads and presses of pages that `owns` holds are counted.
    explicit DownloadStartGuard(Owns owns, QObject *parent = nullptr);
    // The program itself loads url into page, the view's own.
    void programLoad(QWebEnginePage *page, const QUrl &url);
    // page's top document is about to go to url, for the reason the engine
    // gives (a QWebEnginePage::NavigationType); the program's own loads and
    // their redirects come as typed and redirect.
    void pageNavigates(const QWebEnginePage *page, const QUrl &url, int type);
    // Whether the download item's page may start it; a yes uses up what
    // allowed it.
    bool admit(const QWebEngineDownloadItem *item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dropOldPresses(qint64 now);

    Owns m_owns;
    QElapsedTimer m_clock;
    // The page the program loaded last, while that load's download is not
    // taken, and the origin the load is on.
    QPointer<QWebEnginePage> m_programPage;
    QUrl m_programUrl;
    QString m_programOrigin;
    // The page itself, not the program, started the navigation under way.
    bool m_pageNavigating = false;
    QList<qint64> m_presses; // when the user pressed, oldest first
};

class VORNWEBENGINEVIEW_EXPORT DownLoadPanel : public QWidget
{
    Q_OBJECT
public:
    DownLoadPanel(QWebEngineDownloadItem *item, const QString &path, QWidget *parent = nullptr);
    QString filePath() const { return m_path; }
    QProgressBar *progressBar() const { return m_progress; }

public slots:
    void slotClicRun() {}
    void slotClickOpenDir() {}

private:
    QWebEngineDownloadItem *m_item = nullptr;
    QString m_path;
    QProgressBar *m_progress = nullptr;
};

class VORNWEBENGINEVIEW_EXPORT DownLoadGroupWidgets : public QWidget
{
    Q_OBJECT
public:
    explicit DownLoadGroupWidgets(QWidget *parent = nullptr);
    void addDownload(QWebEngineDownloadItem *item);
    int rowCount() const { return m_rows.size(); }
    // Where the downloads of the rows go, in row order.
    QStringList filePaths() const;
    // Why the last download was refused or stopped; empty when it was not.
    QString notice() const;
    // How long a download may go without a byte before it is stopped.
    static void setStallTimeout(int ms);
    // Says that a download the page started by itself was refused.
    void noteUnaskedRefused(const QString &proposedName);

public slots:
    void getFinish();
    void downloadProgress(qint64 received, qint64 total);

private:
    void endRow(QWebEngineDownloadItem *item);
    void dropRow(quint32 id);
    void showNotice(const QString &text);
    void stalled();

    QHBoxLayout *m_rowLayout = nullptr;
    QTimer *m_stallTimer = nullptr;
    QPointer<QWebEngineDownloadItem> m_current;
    QLabel *m_notice = nullptr;
    int m_noticeSerial = 0;
    bool m_startOnFinish = false;
    QMap<quint32, DownLoadPanel *> m_rows;
};
