/*
 * Checks a web address, builds the window's parts on demand and hands the page to an embedded
 * view. setPageInfo logs its call and then shares loadPage's check, so a refused address changes
 * neither title nor page. An accepted one sets the title, then makes the label and after it the
 * view, which is added to the layout the label's step created.
 */
#include "vornflexiblewebdlg.h"

#include "outsidecalllog.h"
#include "server/vornwebenginecore.h"
#include "server/webviewshell.h"
#include "vornauthenopt.h"

#include <QDebug>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 900;
constexpr int kHeight = 640;
} // namespace

VornFlexibleWebDlg::VornFlexibleWebDlg(QWidget *parent, const QString &path)
    : BaseWidget(parent, path)
{
    setObjectName(QStringLiteral("VornFlexibleWebDlg"));
    setWindowTitle(QStringLiteral("网页"));
}

void VornFlexibleWebDlg::createWg()
{
    if (m_label)
        return;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // One line that says what the window shows: the page's address.
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("webPageAddress"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setContentsMargins(6, 3, 6, 3);
    layout->addWidget(m_label);
    resize(kWidth, kHeight);
}

void VornFlexibleWebDlg::createView()
{
    // Returning early also keeps the Escape connection below from being made twice.
    if (m_view)
        return;
    // Made at the first page, so it carries the token of the user logged in
    // by then; later tokens reach it through the host core.
    m_view = new WebViewShell(this, VornAuthenOpt::instance()->logUserInfo().token, QString());
    m_view->setObjectName(QStringLiteral("webPage"));
    layout()->addWidget(m_view);
    // The cast holds because createWg() installed a QVBoxLayout, so it must have run first. The
    // view gets the spare height.
    static_cast<QVBoxLayout *>(layout())->setStretchFactor(m_view, 1);
    // The signal names the shell it came from, so only Escape pressed in this window's page closes
    // it. With this as context, the connection ends with the window.
    connect(VornWebEngineCore::getInstance(), &VornWebEngineCore::signalWebViewClick, this,
            [this](QWidget *shell, int type, int key) {
                if (shell == m_view && type == QEvent::KeyPress && key == Qt::Key_Escape)
                    close();
            });
}

QString VornFlexibleWebDlg::shownAddress(const QString &url)
{
    // An address ending in /a?t=1#top is shown ending in /a.
    return QUrl(url).toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

bool VornFlexibleWebDlg::isWebPage(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // The host test refuses an http scheme followed by a path alone.
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool VornFlexibleWebDlg::setPageInfo(const QString &title, const QString &url)
{
    OutsideCallLog::append(QStringLiteral("VornFlexibleWebDlg::setPageInfo(%1)").arg(title));
    return loadPage(title, url);
}

bool VornFlexibleWebDlg::loadPage(const QString &title, const QString &url)
{
    // Strict parsing rejects malformed text that the default tolerant mode would try to repair.
    if (!isWebPage(QUrl(url, QUrl::StrictMode))) {
        qWarning() << "VornFlexibleWebDlg: not a web page address, refused:" << shownAddress(url).left(64);
        return false;
    }
    m_url = url;
    setWindowTitle(title.isEmpty() ? QStringLiteral("网页") : title);
    createWg();
    createView();
    m_label->setText(shownAddress(url));
    // Before the view is registered the address waits for its first show;
    // afterwards a load replaces the page at once.
    if (m_view->widgetId() < 0)
        m_view->setUrl(url);
    else
        m_view->load(url);
    return true;
}

void VornFlexibleWebDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    BaseWidget::keyPressEvent(event);
}
