/*
 * Builds the left column of page buttons from one static table and turns a click into a message
 * that asks the root frame to switch pages. A click runs through slotsButtonClick to switchPage,
 * except for the public-account button, which opens a modal dialog instead. The answer comes back
 * as a page_changed message: onPageChanged then moves the check mark, so the column also follows
 * changes started elsewhere. createWg has to fill m_entries first, because that table tells
 * onPageChanged whether a page has a button here.
 */
#include "mainsidebar.h"

#include "popuptwinkleframedialog.h"
#include "redpointtoolbutton.h"
#include "sidebar.h"
#include "titlebar.h"
#include "vorninfocenter.h"
#include "windowcontrolbox.h"

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
const QString kRootFrame = QStringLiteral("root_frame");
}

const QVector<SideBarEntry> &MainSideBar::entries()
{
    // The row order is the order on screen, so page 3 stands above page 2. A button is tied to its
    // page by the id alone; moving a row changes nothing but its place.
    static const QVector<SideBarEntry> table = {
        {0, -1, QStringLiteral("首页"), QStringLiteral("home")},
        {1, -1, QStringLiteral("自选"), QStringLiteral("selfstock")},
        {3, -1, QStringLiteral("个股"), QStringLiteral("hsstock")},
        {2, -1, QStringLiteral("行情"), QStringLiteral("Quotes")},
        {4, -1, QStringLiteral("板块"), QStringLiteral("hsbk")},
        {6, -1, QStringLiteral("资讯"), QStringLiteral("hszx")},
        {7, -1, QStringLiteral("数据"), QStringLiteral("Data")},
        {8, -1, QStringLiteral("策略"), QStringLiteral("strategy")},
        {kPublicNumberId, -1, QStringLiteral("公众号"), QStringLiteral("publicNumber")},
        {13, -1, QStringLiteral("直播"), QStringLiteral("LiveBroadcast")},
    };
    return table;
}

MainSideBar::MainSideBar(QWidget *parent, const QString &path)
    : BaseWidget(parent, path)
{
    setFixedWidth(kWidth);
    createWg();
}

void MainSideBar::createWg()
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *logo = new QPushButton(this);
    logo->setObjectName(QStringLiteral("logo"));
    // It does nothing: no stop for the keyboard.
    logo->setFocusPolicy(Qt::NoFocus);
    layout->addSpacing(kLogoAbove);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(kLogoBelow);

    auto *scroll = new QScrollArea(this);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A window too low for every button shows a bar to reach the rest (Tab
    // scrolls to the button it reaches as well).
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    // The buttons take the keys; the area itself would be a stop that shows
    // nothing (it still scrolls to the button that has the focus).
    scroll->setFocusPolicy(Qt::NoFocus);
    // Made without a parent: setWidget below hands the column to the scroll area, which owns and
    // deletes it from then on.
    m_sideBar = new SideBar(nullptr, QString());
    // The scroll area stretches the column to its own height but not below 650, so a lower window
    // scrolls instead of squeezing the buttons.
    m_sideBar->setMinimumHeight(650);
    m_sideBar->setObjectName(QStringLiteral("mainLeftWnd"));
    connect(m_sideBar, &SideBar::signalClickButton, this, &MainSideBar::slotsButtonClick);

    for (const SideBarEntry &entry : entries()) {
        RedPointToolButton *button =
            m_sideBar->addToolButton(QString(), entry.pageId, true, Qt::ToolButtonTextUnderIcon);
        button->setObjectName(entry.objectName);
        button->setCheckable(true);
        m_entries.insert(entry.pageId, entry);
    }
    m_sideBar->addStretch();
    scroll->setWidget(m_sideBar);
    layout->addWidget(scroll);
    // Until a page is chosen here, closing the public-account dialog puts the check on page 0, the
    // first button.
    m_lastPageId = 0;
}

void MainSideBar::slotsButtonClick(int id)
{
    if (id != kPublicNumberId) {
        switchPage(id);
        // The firm's notices are reached from here again once their box
        // was closed.
        if (id == kInfoPageId)
            VornInfoCenter::showNoticeBox();
        return;
    }
    showPublicNumberDlg();
    // The dialog switched no page: the check goes back to the page last
    // chosen here.
    m_sideBar->setCheckId(m_lastPageId);
    m_sideBar->update();
}

void MainSideBar::switchPage(int id)
{
    // The page id travels as text, so a click on 资讯 sends page_id "6". No check mark is set in
    // this method; that is left to onPageChanged.
    sendMessage(kRootFrame,
                {{QStringLiteral("vorn_cmd"), QStringLiteral("root_switch_page")},
                 {QStringLiteral("page_id"), QString::number(id)},
                 {QStringLiteral("stock_detail_type"), QStringLiteral("2")}},
                true);
    m_sideBar->update();
    m_lastPageId = id;
}

void MainSideBar::showPublicNumberDlg()
{
    VornInfoCenter::statisticsClientEvent(QStringLiteral("41-102-0001"));

    // exec runs its own event loop, in which the parent can be destroyed and take the dialog with
    // it. The guarded pointer is then null and the delete at the end does nothing.
    QPointer<PopupTwinkleFrameDialog> dlg = new PopupTwinkleFrameDialog(m_sideBar, QString());
    dlg->setTitleFlags(WindowControlBox::CloseButton);
    dlg->createWg();
    // The title's 30, the two margins of 10, the code's 260 and the text's 69 add up to 379, so a
    // taller text or picture needs a larger dialog.
    dlg->setFixedSize(300, 380);
    if (TitleBar *title = dlg->getTilte()) {
        title->setFixedHeight(30);
        title->setWinTitle(QStringLiteral("青禾理财"), Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (QWidget *central = dlg->getCentralWidget()) {
        auto *layout = new QVBoxLayout(central);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(0);
        auto *code = new QLabel(central);
        code->setAlignment(Qt::AlignCenter);
        code->setFixedSize(260, 260);
        code->setPixmap(QPixmap(QStringLiteral(":/img/1mainwindow/mainsidebar/public-num-web.png")));
        layout->addWidget(code, 0, Qt::AlignHCenter);
        auto *desc = new QLabel(
            QStringLiteral("扫描二维码关注公众号，观看岚越名师视频直播盘中解析实时答疑，软件教学战法指导!"), central);
        desc->setAlignment(Qt::AlignCenter);
        desc->setObjectName(QStringLiteral("publicNumberDesc"));
        desc->setFixedHeight(69);
        desc->setWordWrap(true);
        layout->addWidget(desc);
    }
    dlg->exec();
    delete dlg;
}

void MainSideBar::onMessage(const QString &sender, const std::map<QString, QString> &message)
{
    Q_UNUSED(sender)
    const auto it = message.find(QStringLiteral("vorn_cmd"));
    if (it != message.end() && it->second == QLatin1String("page_changed"))
        onPageChanged(message);
}

void MainSideBar::onPageChanged(const std::map<QString, QString> &message)
{
    const auto it = message.find(QStringLiteral("page_id"));
    if (it == message.end())
        return;
    // Text that is no number converts to 0, which is also the id of the first page; without the
    // flag a malformed message would check that button.
    bool ok = false;
    const int id = it->second.toInt(&ok);
    // However the user came to 资讯 (this bar, its key, a menu), its count
    // has been seen.
    if (ok && id == kInfoPageId)
        VornInfoCenter::markInfoSeen();
    // A page without a button here, such as 10, leaves the whole column unchecked instead of
    // keeping the mark on the page just left.
    if (!ok || !m_entries.contains(id)) {
        m_sideBar->setAllUnCheck();
        return;
    }
    if (!m_sideBar->isCheck(id))
        m_sideBar->setCheckId(id);
}
