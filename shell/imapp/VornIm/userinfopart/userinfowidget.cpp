/*
 * Loads one customer by uid, shows the record on a card and sends edits of remark and funds back
 * to the server. setUserID starts the load; its reply lands in updateText, which fills m_display
 * and the widgets. m_display is what the card shows, while m_edit starts with just the uid and
 * gathers the edited values, and it is m_edit that goes out with an update. Request ids separate
 * current replies from overtaken ones, and the updates still waiting are kept in a set so that the
 * destructor can cancel them.
 */
#include "userinfopart/userinfowidget.h"

#include "characterlimit.h"
#include "customeditwidget.h"
#include "customlineedit.h"
#include "datamgr/iminnerdatamgr.h"
#include "helpers/failurebox.h"
#include "helpers/imhelpers.h"
#include "immsgmanager/immsgmanager.h"
#include "outsidepicture.h"
#include "outsidepictureloader.h"
#include "titlebar.h"
#include "userinfopart/labelwiget.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegExpValidator>
#include <QValidator>
#include <QVBoxLayout>

namespace {
constexpr int kCardWidth = 303;
constexpr int kTitleHeight = 30;
constexpr int kHeadSide = 60;
constexpr unsigned int kAnyHeadKind = 0xFFFFFFFFu;
}

UserInfoWidget::UserInfoWidget(QWidget *parent)
    : PopupWindow(parent, QString())
{
    setFixedWidth(kCardWidth);
    setTitleFlags(WindowControlBox::CloseButton);
    // Inside the constructor this call reaches this class's own createWg, not that of a further
    // subclass.
    createWg();
    // Changing the window flags hides a window already shown, so it is done before the first show.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
}

UserInfoWidget::~UserInfoWidget()
{
    cancelReq();
    for (unsigned int id : qAsConst(m_updatePending))
        IMMsgManager::instance()->cancleReq(id);
}

void UserInfoWidget::createWg()
{
    // The base runs first, since the title bar and the central widget used below are asked from
    // it.
    PopupWindow::createWg();
    if (TitleBar *title = getTilte()) {
        title->setWinTitle(QString(), Qt::AlignLeft | Qt::AlignVCenter);
        title->setFixedHeight(kTitleHeight);
    }

    // The head is placed by hand on the card, outside the column layout: x 222 plus 60 leaves 21
    // of the 303 pixels to its right.
    m_head = new QLabel(this);
    m_head->setObjectName(QStringLiteral("header"));
    m_head->setGeometry(222, 54, kHeadSide, kHeadSide);

    BaseWidget *body = getCentralWidget();
    auto *column = new QVBoxLayout(body);
    column->setSpacing(10);
    column->setContentsMargins(24, 28, 0, 0);
    // Adds one line of caption and value; the stretch keeps both at the left. top aligns them
    // upwards, for the label strip that can grow to several lines.
    auto row = [column](QLabel *caption, QWidget *value, bool top = false) {
        auto *line = new QHBoxLayout;
        line->setSpacing(0);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(caption, 0, top ? Qt::AlignTop : Qt::Alignment());
        line->addWidget(value, 0, top ? Qt::AlignTop : Qt::Alignment());
        line->addStretch();
        column->addLayout(line);
    };

    m_nameCaption = new QLabel(QStringLiteral("姓名："), body);
    m_nameValue = new QLabel(body);
    // Plain text keeps a name that contains markup from being rendered as rich text.
    m_nameValue->setTextFormat(Qt::PlainText);
    row(m_nameCaption, m_nameValue);
    m_remarkEdit = new CustomEditWidget(QString(), body);
    row(new QLabel(QStringLiteral("备注："), body), m_remarkEdit);
    m_labels = new LabelWiget(body);
    row(new QLabel(QStringLiteral("标签："), body), m_labels, true);
    m_productValue = new QLabel(body);
    m_productValue->setTextFormat(Qt::PlainText);
    row(new QLabel(QStringLiteral("当前权限："), body), m_productValue);
    m_fundEdit = new CustomEditWidget(QString(), body);
    m_fundEdit->setObjectName(QStringLiteral("fund"));
    row(new QLabel(QStringLiteral("资金："), body), m_fundEdit);

    m_sendBtn = new QPushButton(QStringLiteral("发消息"), body);
    m_sendBtn->setObjectName(QStringLiteral("sendmsg"));
    connect(m_sendBtn, &QPushButton::clicked, this, &UserInfoWidget::onSwitchToChat);
    column->addWidget(m_sendBtn);
    column->addSpacing(24);

    applyFundValidator();
    connect(m_remarkEdit, &CustomEditWidget::editFinished, this, &UserInfoWidget::onRemarkEditFinished);
    connect(m_fundEdit, &CustomEditWidget::editFinished, this, &UserInfoWidget::onFundEditFinished);
}

void UserInfoWidget::applyFundValidator()
{
    // The editor rebuilds its line edit on every setText: the rule goes on the new one.
    CustomLineEdit *edit = m_fundEdit->lineEdit();
    // Accepts digits with at least one that is not 0: "120" and "007" pass, while an empty text,
    // "0" and "1.5" do not. The line edit owns the validator, so both go together.
    edit->setValidator(new QRegExpValidator(
        QRegExp(QStringLiteral("^[0-9]*[1-9][0-9]*$"), Qt::CaseSensitive, QRegExp::RegExp), edit));
}

void UserInfoWidget::cancelReq()
{
    // Resetting the id also makes a late reply fail the id check in the handler.
    if (m_infoReqId != kNoRequest) {
        IMMsgManager::instance()->cancleReq(m_infoReqId);
        m_infoReqId = kNoRequest;
    }
}

void UserInfoWidget::setUserID(quint64 uid)
{
    m_labels->setUserId(uid);
    // A new customer starts a clean edit record: an earlier customer's
    // remark or funds must not travel with this one's updates.
    m_edit = Imx::InnerCustomer();
    m_edit.customer.userinfo.uid = uid;
    // At most one load waits, so after quick changes of customer only the last one asked for fills
    // the card.
    cancelReq();
    GetCustomerInfoByIdRequest request;
    request.uids.append(uid);
    m_infoReqId = IMMsgManager::instance()->sendGetCustomerInfoByIdRequest(
        request, [this](unsigned int id, const GetCustomerInfoByIdResponse &response) {
            onGetCustomerInfoByIdResponse(id, response);
        });
}

void UserInfoWidget::onGetCustomerInfoByIdResponse(unsigned int id, const GetCustomerInfoByIdResponse &response)
{
    qDebug() << "customer info reply" << id;
    if (id != m_infoReqId)
        return;
    m_infoReqId = kNoRequest;
    m_responseData = response;
    updateText();
}

void UserInfoWidget::updateText()
{
    if (m_responseData.err_code != 0 || m_responseData.Customers.isEmpty())
        return;
    // One uid was asked for, so only the first customer is read.
    const Customer &first = m_responseData.Customers.first();
    qDebug() << "m_responseData.Customers[0].valid =" << first.valid;
    m_display = toInnerCustomer(first);
    const Customer &customer = m_display.customer;

    // Without a name the nickname is shown under its own caption. Both branches set the caption,
    // because the card can be reused for another customer.
    if (customer.userinfo.name.empty()) {
        m_nameCaption->setText(QStringLiteral("昵称："));
        m_nameValue->setText(QString::fromStdString(customer.userinfo.nickname));
    } else {
        m_nameCaption->setText(QStringLiteral("姓名："));
        m_nameValue->setText(QString::fromStdString(customer.userinfo.name));
    }
    m_productValue->setText(QString::fromStdString(customer.product_name));
    m_remarkEdit->setText(QString::fromStdString(customer.remark));
    m_remarkEdit->resizeEx();
    m_fundEdit->setText(fundsText(customer.real_assets));
    applyFundValidator();
    m_fundEdit->resizeEx();
    m_labels->setLabels(customer.labels);
    drawUserImage(m_head, Imx::ImInnerDataMgr::instance()->getUserHeadIcon(
                              static_cast<qint64>(customer.userinfo.uid), kAnyHeadKind));
    qDebug() << "customer.valid =" << customer.valid;

    const bool editable = customer.valid != 0;
    m_remarkEdit->setBtnEnabled(editable);
    m_fundEdit->setBtnEnabled(editable);
    if (editable)
        m_labels->setEditEnabled(true);
}

// Draws source into a transparent square of side 2 * radius, clipped to the circle inside it;
// radius 30 gives 60 by 60. The source is stretched to the square, and a null one leaves the
// result fully transparent.
QPixmap UserInfoWidget::PixmapToRound(QPixmap &source, int radius)
{
    const int side = 2 * radius;
    QPixmap round(side, side);
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(0, 0, side, side);
    painter.setClipPath(circle);
    if (!source.isNull())
        painter.drawPixmap(0, 0, side, side, source);
    return round;
}

namespace {

// The head a label waits for, kept on the label.
const char kWantedHead[] = "vornWantedHead";

// A null image skips the scaling but still sets a pixmap, so an earlier head is replaced by the
// empty round.
void showHead(QLabel *label, const QImage &read)
{
    QPixmap image = QPixmap::fromImage(read);
    if (!image.isNull())
        image = image.scaled(kHeadSide, kHeadSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    label->setPixmap(UserInfoWidget::PixmapToRound(image, kHeadSide / 2));
}

} // namespace

// A head a peer or the server sent is read on the worker pool: the label
// shows the empty round until it comes. Its loader lives on the label, so
// that what comes for a label gone is dropped, and only the last head asked
// is shown.
void UserInfoWidget::drawUserImage(QLabel *label, const QString &path)
{
    label->setFixedSize(kHeadSide, kHeadSide);
    // Each label gets one loader, made and connected on the first call; connecting on every call
    // would run the handler several times for one picture.
    auto *loader = label->findChild<OutsidePictureLoader *>(QString(), Qt::FindDirectChildrenOnly);
    if (!loader) {
        loader = new OutsidePictureLoader(label);
        QObject::connect(loader, &OutsidePictureLoader::pictureRead, label,
                         [label](const QString &read, const QSize &, const OutsidePicture::Picture &picture) {
                             // If path A and then path B are asked for, the property holds B, so a
                             // late picture for A is dropped.
                             if (label->property(kWantedHead).toString() == read)
                                 showHead(label, picture.image);
                         });
    }
    label->setProperty(kWantedHead, path);
    const auto now = loader->request(path, QSize(2 * kHeadSide, 2 * kHeadSide));
    // A picture that request hands back at once is shown now; otherwise the empty round replaces
    // the head that was there.
    showHead(label, now ? now->image : QImage());
}

void UserInfoWidget::onRemarkEditFinished(const QString &strText)
{
    // A stored remark longer than an edit may make goes back only once it
    // was edited: left as it is, it is already the server's.
    const QString stored = QString::fromStdString(m_display.customer.remark);
    if (strText == stored && characterCount(stored) > CustomEditWidget::kMaxCharacters)
        return;
    // The value goes into both records: m_edit is what is sent, m_display is what the next edit is
    // compared with.
    m_edit.customer.remark = strText.toStdString();
    m_display.customer.remark = strText.toStdString();
    sendUpdateInfoRequest(kUpdateRemark, m_edit);
    // Raised once the update is sent, without waiting for the answer; changeUserInfo is the signal
    // that follows a success.
    emit remarkchanged();
}

QString UserInfoWidget::fundsText(double realAssets)
{
    return realAssets == imnotset::kDouble ? QStringLiteral("--") : QString::number(realAssets, 'f', 0);
}

void UserInfoWidget::onFundEditFinished(const QString &strText)
{
    // Leaving the editor as it was ("--" for unset funds, or the rounded
    // amount) changes nothing. The wire cannot clear an amount, and an empty
    // or invalid entry is no amount: the card shows the funds it had.
    const QString shown = fundsText(m_display.customer.real_assets);
    // Example: funds of 12345.6 are shown as 12346. Leaving that text alone returns here, so the
    // rounded amount does not overwrite the exact one.
    if (strText == shown)
        return;
    // validate takes its arguments by reference and may alter them, hence the copy.
    QString entry = strText;
    int position = 0;
    const QValidator *rule = m_fundEdit->lineEdit()->validator();
    if (!rule || rule->validate(entry, position) != QValidator::Acceptable) {
        m_fundEdit->setText(shown);
        applyFundValidator();
        m_fundEdit->resizeEx();
        return;
    }
    const double value = strText.toDouble();
    m_edit.customer.real_assets = value;
    m_display.customer.real_assets = value;
    sendUpdateInfoRequest(kUpdateFunds, m_edit);
}

void UserInfoWidget::sendUpdateInfoRequest(unsigned int type, const Imx::InnerCustomer &record)
{
    UpdateCustomerInfoRequest request;
    request.type = type;
    // The record keeps earlier edits: a funds update made after a remark edit carries the new
    // remark too, and type tells which of them is meant.
    request.customer = toCustomer(record);
    // The copy keeps the uid this update was made for, as m_edit is reset when another customer is
    // loaded.
    const Imx::InnerCustomer copy = record;
    m_updateReqId = IMMsgManager::instance()->sendUpdateCustomerInfoRequest(
        request, [this, copy](unsigned int id, const UpdateCustomerInfoResponse &response) {
            m_updatePending.remove(id);
            // With updates 4 and 5 waiting, the success of 4 finds m_updateReqId at 5 and stores
            // nothing.
            const bool latest = id == m_updateReqId;
            if (latest)
                m_updateReqId = kNoRequest;
            if (response.err_code == 0) {
                // A newer update holds newer values: only its success is taken.
                if (!latest)
                    return;
                Imx::ImInnerDataMgr::instance()->setUserData(m_display);
                emit changeUserInfo(copy.customer.userinfo.uid);
                return;
            }
            // Every failure is told, also one a newer update has overtaken.
            Imx::FailureBox::show(this, QStringLiteral("系统提示"),
                                  QStringLiteral("修改用户信息失败！")
                                      + getRetCodeText(response.err_code, QString::fromStdString(response.err_msg)));
        });
    // The callback takes this id out again, so the reply must come after the send has returned.
    m_updatePending.insert(m_updateReqId);
}

void UserInfoWidget::onSwitchToChat()
{
    // The uid is taken from m_edit, which setUserID fills at once, so the button works before the
    // load has answered.
    sendMessage(QStringLiteral("root_frame"),
                {{QStringLiteral("vorn_cmd"), QStringLiteral("root_switch_page")},
                 {QStringLiteral("page_id"), QStringLiteral("0")},
                 {QStringLiteral("user_uid"), QString::number(m_edit.customer.userinfo.uid)}},
                true);
}

void UserInfoWidget::mouseReleaseEvent(QMouseEvent *event)
{
    PopupWindow::mouseReleaseEvent(event);
    for (CustomEditWidget *editor : {m_remarkEdit, m_fundEdit}) {
        if (!editor->lineEdit()->hasFocus())
            continue;
        // Releasing the mouse on the card away from the focused editor ends its edit. The editor
        // sits inside the body, so its origin is mapped to the card's coordinates, the ones
        // event->pos() uses.
        const QRect area(editor->mapTo(this, QPoint(0, 0)), editor->size());
        if (!area.contains(event->pos()))
            editor->onEditFinished();
    }
}
