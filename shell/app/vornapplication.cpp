#include "vornapplication.h"

#include "startupnotes.h"
#include "unplannedexit.h"
#include "vornmainwnd.h"
#include "webhostcontrol.h"

#include "componentdialogs.h"
#include "crashlog/crashlogmanager.h"
#include "httpclient/boundedaccessmanager.h"
#include "custommsgbox.h"
#include "datacontroller/datacontroller.h"
#include "dingpanmanager.h"
#include "globalpopwndmgr/globalpopwndmgr.h"
#include "hostinfo/vornhostinfo.h"
#include "httpdata/httpdata.h"
#include "immsgmanager/immsghistory.h"
#include "imhttprequest/imhttprequest.h"
#include "include/dumpprocesser.h"
#include "linesdatamgr.h"
#include "logindialog.h"
#include "loginwatch.h"
#include "prepareupdate.h"
#include "privatefiles.h"
#include "publicfuncs/publicfuncs.h"
#include "returnpressesbuttons.h"
#include "StyleSheet/stylesheet.h"
#include "threadpool/threadpool.h"
#include "vornauthenopt.h"
#include "vorncfg.h"
#include "vornimagesmgr.h"
#include "vorninfocenter.h"
#include "vorninfodialogs.h"
#include "vornobject.h"
#include "vornquotehttpcenter/vornquotehttpcenter.h"
#include "vornuserdatamgr.h"
#include "zxstockgroupopt.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
const char kProductVersion[] = "5.5.0.0";
constexpr int kBuildDate = 20180713;

// The write end is used from the signal handler, which may do nothing but
// write(2).
int g_signalPipe[2] = {-1, -1};

// Each ends the program through its normal shutdown. SIGHUP: the terminal
// or the desktop session that started the program has ended; a start that
// asked to ignore it (nohup) keeps it ignored.
constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kTerminationSignalCount = sizeof(kTerminationSignals) / sizeof(kTerminationSignals[0]);
struct sigaction g_previousActions[kTerminationSignalCount] = {};

extern "C" void onTerminationSignalHandler(int)
{
    const char byte = 1;
    if (g_signalPipe[1] >= 0) {
        const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
        (void)written;
    }
}

// The skin and the pages name the Windows families; here they are shown in
// the CJK font that is installed.
QString installedCjkFamily()
{
    QFontDatabase db;
    const QStringList families = db.families(QFontDatabase::SimplifiedChinese);
    for (const QString &preferred : {QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("WenQuanYi Micro Hei"),
                                     QStringLiteral("Noto Sans CJK SC")}) {
        if (families.contains(preferred))
            return preferred;
    }
    return families.value(0);
}
} // namespace

VornApplication::VornApplication(QObject *parent)
    : QObject(parent)
{
}

VornApplication::~VornApplication()
{
    removeTerminationHandlers();
    delete m_app;
    m_app = nullptr;
}

bool VornApplication::hasDisableSslVerify(const QStringList &args)
{
    for (const QString &arg : args) {
        if (arg.compare(QLatin1String("-disable_ssl_verify"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QApplication *VornApplication::makeApplication(int &argc, char **argv)
{
    auto *app = new QApplication(argc, argv);
    // Before any window: Return and Enter press the button that has the keys
    // in every window but a dialog, as Space does.
    ButtonKeys::returnPressesButtons(app);
    return app;
}

void VornApplication::parseArgs(int argc, char **argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromUtf8(argv[i]));
    m_disableSslVerify = hasDisableSslVerify(args);
}

int VornApplication::run(int argc, char **argv)
{
    parseArgs(argc, argv);
    // Beside the start: the first plain-http request (the start report) then
    // finds libcurl loaded and set up.
    BoundedAccessManager::openCurlInBackground();
    QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    chooseNoGlIntegration();
    m_app = makeApplication(argc, argv);
    settleGlIntegration();
    installTerminationHandlers();
    UnplannedExit::arm([this] { onUnplannedExit(); });
    Vorncfg::getInstance()->setClientVersionType(1);
    Vorncfg::setNoticeHandler(&showSettingsNotice);
    // The chat history may fail during the log-in, before the main window
    // exists: the same box, not modal, kept in front of the windows after it.
    IMMsgHistory::setWarningHandler(&showSettingsNotice);
    VornUserDataMgr::getInstance()->setRootName(QStringLiteral("qenlora"));
    const QString userDir = VornUserDataMgr::getInstance()->getAllUsersDir();
    CrashLogManager::instance()->init(userDir);
    CrashLogManager::instance()->clearOldFiles();
    // Said once, before the log-in: without a user folder that takes a
    // file (missing, read-only, full) the program runs on, but keeps no
    // crash log, logs, dumps, settings or chat history. A folder that merely
    // exists says nothing about a full or read-only disk: a file is written.
    std::unique_ptr<QMessageBox> folderBox;
    QString why;
    const QString root = QFileInfo(QDir::cleanPath(userDir)).path();
    const QString users = root + QStringLiteral("/Users");
    const bool writable = PrivateFiles::canWriteIn(users, &why) && PrivateFiles::canWriteIn(userDir, &why);
    if (!writable || CrashLogManager::instance()->crashLogPath().isEmpty()) {
        qWarning().noquote() << "the user folder" << root << "cannot be written (" + why
                                 + "): no crash log, logs, crash dumps, settings or chat history are kept";
        folderBox = showUnwritableFolderBox(root);
        m_folderUnwritableTold = true;
        // The box said the chat history is not kept: the history says no more.
        IMMsgHistory::setFolderUnwritableSaid(true);
    }
    connect(m_app, &QCoreApplication::aboutToQuit, this, &VornApplication::onExitInstance);

    const int result = initInstance(m_app);
    UnplannedExit::disarm();
    folderBox.reset();

    // Messages go to whatever handled them before (Qt's own when there was
    // none), the crash log stops below; debug lines stay off the terminal
    // as before.
    qInstallMessageHandler(&CrashLogManager::forwardToOldHandler);
    CrashLogManager::instance()->uninit();
    return result;
}

int VornApplication::initInstance(QApplication *app)
{
    QTranslator translator;
    if (translator.load(Vorncfg::getInstance()->getLanguagePath(), QString(), QString(), QString()))
        app->installTranslator(&translator);
    // Qt's own words (the file dialog, standard buttons, edit menus) in the
    // program's language; the install step puts them in place.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        app->installTranslator(&qtTranslator);
    else
        qWarning() << "Qt's Chinese translations (qtbase_zh_CN.qm) are missing: Qt's own dialogs speak English";

    WebHostControl::startUpWebexe(QStringLiteral("qenlora"), QStringLiteral("vornWebengine.exe"));
    VornObject::init();
    Vorncfg::getInstance()->loadCfg();
    CStyleSheet::GetInstance()->SetStyle(CStyleSheet::EStyleSheet(0));
    VornInfoCenter::init();
    VornQuoteHttpCenter::getInstance()->init();
    loadFonts();

    DumpProcesser::setCrashLogPath(CrashLogManager::instance()->crashLogPath());
    DumpProcesser dumpProcesser;
    dumpProcesser.process();

    reportLoginBehavior();

    if (PrepareUpdate::checkAndUpdate(QStringLiteral("VornUpdate.exe"), QCoreApplication::applicationFilePath(),
                                      QString::fromLatin1(kProductVersion), Vorncfg::getInstance()->serverInfo().updateVersion,
                                      kBuildDate, nullptr)
        == 0) {
        // The updater takes over; the web host started above would otherwise
        // outlive the program.
        WebHostControl::exitWebexe(WebHostControl::StopReason::ProgramEnds);
        return 0;
    }

    initImageAndFileServer();
    DataController::instance()->init(true);
    Httpdata::instance()->init(true);
    VornAuthenOpt::instance()->setDisableSslVerify(m_disableSslVerify);

    m_mainWnd = new VornMainWnd(nullptr, QStringLiteral("root_frame"));
    // A pop-up or a web dialog still open must not keep the program (and
    // its single-instance lock) alive once the main window has gone.
    connect(m_mainWnd, &VornMainWnd::mainWindowClosed, app, &QCoreApplication::quit, Qt::QueuedConnection);

    LogInDialog loginDialog(nullptr, QStringLiteral("login_dialog"));
    int result = 0;
    if (loginDialog.exec() != 0 && !m_terminationRequested) {
        loginDialog.setOwner(m_mainWnd);
        m_mainWnd->show();
        // The window is up: a full check of the chat history that the
        // log-in left for later may run now, beside the program.
        IMMsgHistory::instance()->startDeferredChecks();
        // Again, so that an exit() during the loop is handled before the
        // statics the start created are destroyed.
        UnplannedExit::arm([this] { onUnplannedExit(); });
        result = app->exec();
    } else {
        onExitInstance();
    }
    return result;
}

void VornApplication::loadFonts()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/font/");
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.ttf")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &name : names)
        loadFontFamilyFromFiles(folder + name);
    substituteWindowsFonts();
}

QString VornApplication::loadFontFamilyFromFiles(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Open font file error";
        return QString();
    }
    const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
    file.close();
    return QFontDatabase::applicationFontFamilies(id).value(0);
}

void VornApplication::substituteWindowsFonts()
{
    const QString family = installedCjkFamily();
    if (family.isEmpty())
        return;
    for (const QString &windowsName : {QStringLiteral("Microsoft YaHei"), QStringLiteral("微软雅黑"),
                                       QStringLiteral("MicrosoftYaHei"), QStringLiteral("SimSun")}) {
        QFont::insertSubstitution(windowsName, family);
    }
}

void VornApplication::reportLoginBehavior()
{
    VornHostInfo *host = VornHostInfo::instance();
    BehaviorParam param;
    param.fields[0] = QStringLiteral("1");
    param.fields[1] = Vorncfg::getInstance()->getStatisticsAppId();
    param.fields[2] = publicfuncs::formatProductVersion(QString::fromLatin1(kProductVersion));
    param.fields[3] = QString::number(kBuildDate);
    param.fields[4] = host->ipAdress();
    param.fields[5] = QStringLiteral("3");
    param.fields[8] = host->productName();
    param.fields[12] = host->macAdress();
    // The answer may come after this object is gone.
    QPointer<VornApplication> self(this);
    VornInfoCenter::postLoginBehavior(
        [self](const InfoRet &ret) {
            if (self)
                self->onBehaviorCallBack(ret);
        },
        param);
}

void VornApplication::initImageAndFileServer()
{
    VornImagesMgr::instance()->init();
    QString upload;
    QString download;
    Vorncfg::getInstance()->getFileServerPath(upload, download);
    IMHttpRequest::instance()->setAddress(upload, download);
}

void VornApplication::onBehaviorCallBack(const InfoRet &ret)
{
    qDebug() << "VornApplication::onBehaviorCallBack" << ret.code << ret.message;
}

void VornApplication::onExitInstance()
{
    if (m_exited)
        return;
    m_exited = true;

    const QString failure = saveSettings("VornApplication::onExitInstance");
    // The user ended the program: a setting that could not be kept is said
    // once, unless the start already said that nothing is kept this run.
    if (!failure.isEmpty() && !m_folderUnwritableTold && !m_terminationRequested) {
        CustomMsgBox box(nullptr, QStringLiteral("设置无法保存"),
                         QStringLiteral("设置无法保存，上次保存的设置保持不变：\n%1").arg(failure), QMessageBox::Ok,
                         QMessageBox::Ok);
        box.setObjectName(QStringLiteral("settingsNotSaved"));
        box.exec();
    }
    ThreadPool::GetInstance()->UnInit();
    LocalStockSource::unInit();
    LocalStockGroupSource::unInit();
    LinesDataMgr::save();
    DingPanManager::instance()->unInit();
    delete m_mainWnd;
    m_mainWnd = nullptr;
    WebHostControl::exitWebexe(WebHostControl::StopReason::ProgramEnds);
    VornInfomationDlg::releaseInstance();
    VornInfoWebDlg::releaseInstance();
    VornBannerDlg::releaseInstance();
    GlobalPopWndMgr::instance().uninit();
    VornInfoCenter::unInit();
    VornQuoteHttpCenter::getInstance()->unInit();
    VornAuthenOpt::instance()->unInit();
    Httpdata::instance()->uninit();
    VornObject::unInit();
    qDebug() << "VornApplication::onExitInstance: done";
}

QString VornApplication::saveSettings(const char *caller)
{
    QString failure;
    qDebug().nospace() << caller << ": saveCfg";
    Vorncfg::getInstance()->saveCfg(&failure);
    const int state = VornAuthenOpt::instance()->m_loginState;
    // A log-in still on its way has made its user current already.
    if (state == VornAuthenOpt::Account || state == VornAuthenOpt::Anonymous || LogInWatch::instance()->isPending()) {
        qDebug().nospace() << caller << ": saveUserCfg";
        QString userFailure;
        if (!Vorncfg::getInstance()->saveUserCfg(&userFailure))
            failure += (failure.isEmpty() ? QString() : QStringLiteral("\n")) + userFailure;
    }
    return failure;
}

// exit() was called while the program ran (the X display went away, most
// likely): no window can be closed any more, but what the user set is
// kept and nothing is left behind. The crash log goes as at a normal end:
// this is no crash.
void VornApplication::onUnplannedExit()
{
    qWarning() << "VornApplication: the program is ended by exit() (lost display?); saving the settings";
    if (!m_exited) {
        m_exited = true;
        saveSettings("VornApplication::onUnplannedExit");
        LinesDataMgr::save();
        IMMsgHistory::instance()->unInit();
        // No window is destroyed or unmapped here: with the display gone,
        // Qt's window code would fall over on what it has already torn down.
        WebHostControl::exitWebexe(WebHostControl::StopReason::DisplayGone);
    }
    qInstallMessageHandler(&CrashLogManager::forwardToOldHandler);
    CrashLogManager::instance()->uninit();
}

void VornApplication::installTerminationHandlers()
{
    if (g_signalPipe[0] >= 0)
        return;
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_signalPipe[0] = g_signalPipe[1] = -1;
        return;
    }
    m_signalNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, &VornApplication::onTerminationSignal);
    struct sigaction action = {};
    action.sa_handler = onTerminationSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kTerminationSignalCount; ++i) {
        const int signalNumber = kTerminationSignals[i];
        sigaction(signalNumber, nullptr, &g_previousActions[i]);
        if (signalNumber == SIGHUP && g_previousActions[i].sa_handler == SIG_IGN)
            continue;
        sigaction(signalNumber, &action, nullptr);
    }
}

void VornApplication::removeTerminationHandlers()
{
    if (g_signalPipe[0] < 0)
        return;
    for (int i = 0; i < kTerminationSignalCount; ++i)
        sigaction(kTerminationSignals[i], &g_previousActions[i], nullptr);
    delete m_signalNotifier;
    m_signalNotifier = nullptr;
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

// Ends the event loop the normal way, so the exit procedure runs; a signal
// that comes before the loop runs stops the start after the login.
void VornApplication::onTerminationSignal()
{
    char buffer[16];
    while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    qDebug() << "VornApplication: termination requested";
    m_terminationRequested = true;
    QCoreApplication::quit();
}
