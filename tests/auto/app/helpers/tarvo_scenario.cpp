// Runs the program's entry with the outside stand-ins set up from the
// environment and prints, one line each, flushed at once:
//   CALL|<outside call>|bus=<0|1> root=<none|hidden|shown> login=<state>
//   NOTICE|<title>|<text>            a message box of the single-instance guard
//   WARNING|<title>|<text>           a warning box of the chat history
//   LOOP|<crash log path>            the event loop runs
//   UPDATE|<updater>|<program file>|<version>|<update url>|<build>|<text>
//   BEHAVIOR|<the 19 fields of the start report; addresses as <set>>
//   END|rc=<code>[|dcinit=<0|1>]
// Environment:
//   TARVO_SCENARIO_UPDATE=0        the updater answers 0
//   TARVO_SCENARIO_STATE=n         the login library's state before the login
//   TARVO_SCENARIO_HOLD=1          stay in the loop until "quit" on stdin;
//                                  "exit" on stdin opens another top-level
//                                  window and confirms the title bar's exit
//   TARVO_SCENARIO_ABOUT_TO_QUIT=1 drive the application object directly and
//                                  send aboutToQuit after run() returned
//   TARVO_SCENARIO_PROBE_DC=1      report whether the data layer was started

#include "tarvoentry.h"
#include "vornapplication.h"

#include "crashlog/crashlogmanager.h"
#include "datacontroller/datacontroller.h"
#include "immsgmanager/immsghistory.h"
#include "internalmsgobj.h"
#include "outsidecalllog.h"
#include "prepareupdate.h"
#include "vornauthenopt.h"
#include "vorninfocenter.h"
#include "vornobject.h"

#include "webhostcontrol.h"
#include "vornmainwnd.h"
#include "maincompent/maintitlebar.h"
#include "basedialog.h"
#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {
void emitLine(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString serviceState()
{
    QString root = QStringLiteral("none");
    if (VornObject::m_sMsgBus) {
        if (VornObject *object = VornObject::m_sMsgBus->registered(QStringLiteral("root_frame"))) {
            auto *widget = dynamic_cast<QWidget *>(object);
            root = widget && widget->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden");
        }
    }
    return QStringLiteral("bus=%1 root=%2 login=%3")
        .arg(VornObject::m_sMsgBus ? 1 : 0)
        .arg(root)
        .arg(VornAuthenOpt::instance()->m_loginState);
}

bool g_loopReported = false;

// A window that is not the main window's child (as the alert pop-up and the
// web dialogs are) stays open while the user confirms the exit.
void confirmExitWithAnotherWindowOpen()
{
    QPointer<QWidget> other = new QWidget;
    other->setWindowTitle(QStringLiteral("other"));
    other->show();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [other] { delete other.data(); });
    MainTitleBar *titleBar = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *wnd = qobject_cast<VornMainWnd *>(top))
            titleBar = wnd->titleBar();
    }
    if (!titleBar) {
        emitLine(QStringLiteral("EXIT|no title bar"));
        return;
    }
    BaseDialog::setExecHook([](BaseDialog *dialog) {
        dialog->accept();
        return int(QDialog::Accepted);
    });
    emitLine(QStringLiteral("EXIT|confirmed"));
    titleBar->showExitDialog();
    BaseDialog::setExecHook(nullptr);
}

void reportLoopSoon()
{
    // Runs once the event loop after the login turns.
    QTimer::singleShot(0, qApp, [] {
        if (g_loopReported)
            return;
        g_loopReported = true;
        emitLine(QStringLiteral("LOOP|") + CrashLogManager::instance()->crashLogPath());
        if (qEnvironmentVariableIntValue("TARVO_SCENARIO_HOLD") != 1) {
            QCoreApplication::quit();
            return;
        }
        auto *stdinNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
        QObject::connect(stdinNotifier, &QSocketNotifier::activated, qApp, [stdinNotifier] {
            char buffer[64];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0 || QByteArray(buffer, int(n)).contains("quit")) {
                stdinNotifier->setEnabled(false);
                QCoreApplication::quit();
            } else if (QByteArray(buffer, int(n)).contains("exit")) {
                stdinNotifier->setEnabled(false);
                confirmExitWithAnotherWindowOpen();
            }
        });
    });
}
} // namespace

int main(int argc, char **argv)
{
    // Offscreen and in-process: the web program's start is only recorded.
    WebHostControl::setProgramEnabled(false);
    if (qEnvironmentVariableIsSet("TARVO_SCENARIO_UPDATE"))
        PrepareUpdate::setAnswer(qEnvironmentVariableIntValue("TARVO_SCENARIO_UPDATE"));
    if (qEnvironmentVariableIsSet("TARVO_SCENARIO_STATE"))
        VornAuthenOpt::instance()->setLoginState(qEnvironmentVariableIntValue("TARVO_SCENARIO_STATE"));

    OutsideCallLog::setObserver([](const QString &call) {
        emitLine(QStringLiteral("CALL|") + call + QLatin1Char('|') + serviceState());
        if (call == QLatin1String("LogInDialog::exec"))
            reportLoopSoon();
    });
    setTarvoNoticeHook([](const QString &title, const QString &text) {
        emitLine(QStringLiteral("NOTICE|") + title + QLatin1Char('|') + text);
    });
    IMMsgHistory::setWarningHandler([](const QString &title, const QString &text) {
        emitLine(QStringLiteral("WARNING|") + title + QLatin1Char('|') + text);
    });

    int rc = 0;
    if (qEnvironmentVariableIntValue("TARVO_SCENARIO_ABOUT_TO_QUIT") == 1) {
        VornApplication application;
        CrashLogManager::instance()->setOldHandler(qInstallMessageHandler(qtMessageHandler));
        rc = application.run(argc, argv);
        emitLine(QStringLiteral("ABOUT_TO_QUIT"));
        QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
    } else {
        rc = tarvoMain(argc, argv);
    }

    const PrepareUpdate::CheckArgs update = PrepareUpdate::lastCheck();
    if (!update.updaterName.isEmpty()) {
        emitLine(QStringLiteral("UPDATE|%1|%2|%3|%4|%5|%6")
                     .arg(update.updaterName, QFileInfo(update.appPath).fileName(), update.version, update.updateUrl)
                     .arg(update.buildDate)
                     .arg(update.textIsNull ? QStringLiteral("null") : QStringLiteral("text")));
    }
    // The report's addresses stay in this process: only whether they are set.
    const BehaviorParam report = VornInfoCenter::lastBehavior();
    QStringList fields;
    for (int i = 0; i < int(report.fields.size()); ++i) {
        const bool address = i == 4 || i == 12;
        fields << (address ? (report.fields[i].isEmpty() ? QString() : QStringLiteral("<set>")) : report.fields[i]);
    }
    if (!report.fields[0].isEmpty())
        emitLine(QStringLiteral("BEHAVIOR|") + fields.join(QLatin1Char('|')));

    QString end = QStringLiteral("END|rc=%1").arg(rc);
    // Before init the data layer has no connection, and logIn says so.
    if (qEnvironmentVariableIntValue("TARVO_SCENARIO_PROBE_DC") == 1)
        end += QStringLiteral("|dcinit=%1").arg(DataController::instance()->logIn(0, QString()) ? 1 : 0);
    emitLine(end);
    return rc;
}
