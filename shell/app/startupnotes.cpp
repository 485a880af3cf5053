#include "startupnotes.h"

#include "keepinfront/keepinfront.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QOpenGLContext>

namespace {

const char kGlIntegration[] = "QT_XCB_GL_INTEGRATION";
bool g_glChosenHere = false;

} // namespace

std::unique_ptr<QMessageBox> showUnwritableFolderBox(const QString &folder)
{
    auto box = std::make_unique<QMessageBox>(
        QMessageBox::Warning, QStringLiteral("用户文件夹无法写入"),
        QStringLiteral("用户文件夹无法写入：\n%1\n\n本次运行的设置、日志和聊天记录都不会保存。")
            .arg(QDir::toNativeSeparators(QDir::cleanPath(folder))),
        QMessageBox::Ok);
    box->setObjectName(QStringLiteral("unwritableUserFolder"));
    box->setEscapeButton(QMessageBox::Ok);
    // The start goes on: the box waits in front of the log-in and the main
    // window (modal above the log-in dialog while that is up).
    box->setWindowModality(Qt::NonModal);
    keepInFront(box.get());
    box->show();
    return box;
}

void showSettingsNotice(const QString &title, const QString &text)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return; // no windows (any more): standard error has it already
    auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setEscapeButton(QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    keepInFront(box);
    box->show();
}

void chooseNoGlIntegration()
{
    if (qEnvironmentVariableIsSet(kGlIntegration))
        return;
    qputenv(kGlIntegration, "none");
    g_glChosenHere = true;
}

void settleGlIntegration()
{
    if (!g_glChosenHere)
        return;
    // Asking for a capability makes the platform pick its GL integration
    // now, while the variable says none; the pick is kept for the process.
    QOpenGLContext::supportsThreadedOpenGL();
    qunsetenv(kGlIntegration);
    g_glChosenHere = false;
}
