#pragma once

#include "vornwebengineview_global.h"

#include <QMap>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QProgressBar;
class QWebEngineDownloadItem;

// What the desktop gets to open for a finished download: the file itself, or
// only its folder when the file could run (desktop entries, scripts,
// executables). A download is never started as a program.
VORNWEBENGINEVIEW_EXPORT QUrl downloadOpenTarget(const QString &path);

// How a finished download is confirmed and opened. Tests replace both.
struct VORNWEBENGINEVIEW_EXPORT DownloadOpener
{
    using Confirm = std::function<bool(QWidget *parent, const QString &path)>;
    using Open = std::function<void(const QUrl &url)>;
    static void setConfirm(Confirm confirm);
    static void setOpen(Open open);
    static bool confirm(QWidget *parent, const QString &path);
    static void open(const QUrl &url);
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

public slots:
    void getFinish();
    void downloadProgress(qint64 received, qint64 total);

private:
    QHBoxLayout *m_rowLayout = nullptr;
    bool m_startOnFinish = false;
    QMap<quint32, DownLoadPanel *> m_rows;
};
