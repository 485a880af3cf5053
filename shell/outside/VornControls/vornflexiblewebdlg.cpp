#include "vornflexiblewebdlg.h"

#include "outsidecalllog.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

VornFlexibleWebDlg::VornFlexibleWebDlg(QWidget *parent, const QString &path)
    : BaseWidget(parent, path)
{
    setObjectName(QStringLiteral("VornFlexibleWebDlg"));
}

void VornFlexibleWebDlg::createWg()
{
    if (m_label)
        return;
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    resize(900, 640);
}

void VornFlexibleWebDlg::setPageInfo(const QString &title, const QString &url)
{
    OutsideCallLog::append(QStringLiteral("VornFlexibleWebDlg::setPageInfo(%1)").arg(title));
    m_url = url;
    setWindowTitle(title);
    createWg();
    m_label->setText(QUrl(url).toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
}
