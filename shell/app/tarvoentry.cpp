#include "tarvoentry.h"

#include "singleinstanceguard.h"
#include "startupnotes.h"
#include "vornapplication.h"

#include "StyleSheet/stylesheet.h"
#include "crashlog/crashlogmanager.h"
#include "custommsgbox.h"
#include "privatefiles.h"

#include <QApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>

#include <cstdio>
#include <cstring>

namespace {
TarvoNoticeHook &noticeHook()
{
    static TarvoNoticeHook hook;
    return hook;
}

void showNotice(int argc, char **argv, const QString &title, const QString &text)
{
    chooseNoGlIntegration();
    QApplication app(argc, argv);
    settleGlIntegration();
    if (noticeHook()) {
        noticeHook()(title, text);
        return;
    }
#ifdef QT_NO_DEBUG
    // No crash log is kept for this short run: an optimised build keeps the
    // debug lines of loading the skin off the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
#endif
    // In the program's own looks and words, as every other box of it.
    VornApplication::substituteWindowsFonts();
    CStyleSheet::GetInstance()->SetStyle(CStyleSheet::EStyleSheet(0));
    CustomMsgBox box(nullptr, title, text, QMessageBox::Ok, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("startNotice"));
    box.exec();
}
} // namespace

void setTarvoNoticeHook(TarvoNoticeHook hook)
{
    noticeHook() = std::move(hook);
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    CrashLogManager::instance()->log(type, context, text);
}

int tarvoMain(int argc, char **argv)
{
    // Everything the program makes (the user's settings, chat history,
    // pictures, caches, logs) is the user's own from its creation: one mask
    // for the whole process rather than a mode set by each creator.
    PrivateFiles::applyProgramMask();

    // The run command asks where the session's lock is instead of knowing.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lock-path") == 0) {
            QString error;
            const QString path = SingleInstanceGuard::lockFilePath(&error);
            std::fprintf(path.isEmpty() ? stderr : stdout, "%s\n",
                         (path.isEmpty() ? error : path).toLocal8Bit().constData());
            return path.isEmpty() ? 1 : 0;
        }
    }

    // The lock file names the program that holds it; a lock whose process
    // now runs another program is stale.
    if (argc > 0)
        QCoreApplication::setApplicationName(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName());

    SingleInstanceGuard guard;
    switch (guard.acquire()) {
    case SingleInstanceGuard::AlreadyRunning:
        showNotice(argc, argv, QStringLiteral("提示"), QStringLiteral("青禾理财PC客户端已启动！"));
        // This copy did not run: a script that started it learns so.
        return 1;
    case SingleInstanceGuard::Unavailable: {
        const QString why = QStringLiteral("青禾理财PC客户端无法启动：") + guard.errorText();
        std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
        showNotice(argc, argv, QStringLiteral("提示"), why);
        return 1;
    }
    case SingleInstanceGuard::Acquired:
        break;
    }

    VornApplication application;
    CrashLogManager::instance()->setOldHandler(qInstallMessageHandler(qtMessageHandler));
    return application.run(argc, argv);
}
