#pragma once

#include <QObject>
#include <QString>

class QApplication;
class QSocketNotifier;
class VornMainWnd;
struct InfoRet;

// Owns the start and the end of the program: prepares Qt and the crash log,
// starts every service in order, asks the updater whether to go on, creates
// the main window, runs the login dialog and the event loop, and releases
// everything in order, once. GUI thread only.
class VornApplication : public QObject
{
    Q_OBJECT

public:
    explicit VornApplication(QObject *parent = nullptr);
    ~VornApplication() override;

    int run(int argc, char **argv);
    void parseArgs(int argc, char **argv);
    int initInstance(QApplication *app);
    void loadFonts();
    QString loadFontFamilyFromFiles(const QString &path);
    void reportLoginBehavior();
    void initImageAndFileServer();

    bool disableSslVerify() const { return m_disableSslVerify; }
    VornMainWnd *mainWnd() const { return m_mainWnd; }

    // The program's application object, with the rules every window of it
    // follows from its first one on (Return and Enter press the button that
    // has the keys). run() makes it here; a test that shows the program's
    // windows makes its own the same way. argc must outlive it.
    static QApplication *makeApplication(int &argc, char **argv);
    // True when the list holds "-disable_ssl_verify" in any letter case.
    static bool hasDisableSslVerify(const QStringList &args);
    // The Windows font families the skins name, shown in the installed CJK font.
    static void substituteWindowsFonts();

public slots:
    void onExitInstance();
    void onBehaviorCallBack(const InfoRet &ret);

private slots:
    void onTerminationSignal();

private:
    void installTerminationHandlers();
    void removeTerminationHandlers();
    // Empty when every settings file was saved, else which were not and why.
    QString saveSettings(const char *caller);
    void onUnplannedExit();

    VornMainWnd *m_mainWnd = nullptr;
    QApplication *m_app = nullptr;
    bool m_exited = false;
    bool m_folderUnwritableTold = false;
    bool m_disableSslVerify = false;
    bool m_terminationRequested = false;
    QSocketNotifier *m_signalNotifier = nullptr;
};
