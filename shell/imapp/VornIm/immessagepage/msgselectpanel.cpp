/*
 * Builds a row of buttons and turns clicks into signals, leaving the sending to whoever connects
 * to them. The emoji picker is created once, in the constructor, and sits in a popup menu that is
 * reused for each click. A pick travels from the picker's callback through onEmojiPicked to
 * signalExpression, and then the menu closes. The picker may be null or of a foreign type, so the
 * methods that use it check first.
 */
#include "msgselectpanel.h"

#include "emoji/imemojiwnd.h"
#include "emojipickerfactory.h"
#include "vorncfg.h"

#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QWidgetAction>

namespace Imx {

namespace {
constexpr int kButtonSpacing = 15;
constexpr int kImTypeCustomer = 2;
constexpr int kEmojiMenuGap = 10;
} // namespace

MsgSelectPanel::MsgSelectPanel(QWidget *parent, QString name, bool showSmartQuestion)
    : BaseWidget(parent, name)
{
    m_emojiMenu = new QMenu;
    m_emojiMenu->setObjectName(QStringLiteral("EmojiMenuWnd"));
    m_emojiMenu->setAttribute(Qt::WA_TranslucentBackground);
    m_emojiMenu->setStyleSheet(QStringLiteral("background:white;border:none;"));
    m_emojiAction = new QWidgetAction(m_emojiMenu);
    // The callback captures this, so the picker must not call it once the panel is gone.
    m_emojiPicker = createEmojiPicker([this](const QString &filename, const QString &code) {
        onEmojiPicked(filename, code);
    });
    if (m_emojiPicker)
        m_emojiAction->setDefaultWidget(m_emojiPicker);
    m_emojiMenu->addAction(m_emojiAction);

    auto *layout = new QHBoxLayout(this);
    // Zero layout spacing leaves the explicit kButtonSpacing items as the only gaps between
    // buttons.
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    layout->addSpacing(kButtonSpacing);
    m_emojiButton = new QPushButton(this);
    m_emojiButton->setObjectName(QStringLiteral("expression"));
    m_emojiButton->setToolTip(QStringLiteral("表情"));
    m_emojiButton->setFixedSize(18, 18);
    layout->addWidget(m_emojiButton);
    connect(m_emojiButton, &QPushButton::clicked, this, &MsgSelectPanel::showEmojiMenu);

    layout->addSpacing(kButtonSpacing);
    auto *imageButton = new QPushButton(this);
    imageButton->setObjectName(QStringLiteral("imgseled"));
    imageButton->setToolTip(QStringLiteral("图片"));
    imageButton->setFixedSize(20, 18);
    layout->addWidget(imageButton);
    connect(imageButton, &QPushButton::clicked, this, &MsgSelectPanel::slotClickedImgButton);

    layout->addSpacing(kButtonSpacing);
    auto *recordButton = new QPushButton(this);
    recordButton->setObjectName(QStringLiteral("record"));
    recordButton->setToolTip(QStringLiteral("语音"));
    recordButton->setFixedSize(15, 20);
    layout->addWidget(recordButton);
    connect(recordButton, &QPushButton::clicked, this, &MsgSelectPanel::slotClickedRecordButton);

    // The gap is added inside the branch, so a hidden button leaves no hole in the row.
    if (showSmartQuestion && Vorncfg::getInstance()->getImType() == kImTypeCustomer) {
        layout->addSpacing(kButtonSpacing);
        auto *questionButton = new QPushButton(this);
        questionButton->setObjectName(QStringLiteral("cnxw"));
        questionButton->setToolTip(QStringLiteral("智能问答"));
        questionButton->setFixedSize(18, 18);
        layout->addWidget(questionButton);
        connect(questionButton, &QPushButton::clicked, this, &MsgSelectPanel::slotSmartQuestion);
    }
    // Takes up the spare width, which keeps the buttons packed to the left.
    layout->addStretch();
}

MsgSelectPanel::~MsgSelectPanel()
{
    // The menu was created without a parent, so Qt's child deletion would not reach it.
    delete m_emojiMenu; // owns the action, which owns the picker
}

QHash<QString, EmojiItem> MsgSelectPanel::emojiTable() const
{
    // The cast gives null for a missing picker or another factory's widget, and the table is then
    // empty.
    if (auto *picker = qobject_cast<IMEmojiWnd *>(m_emojiPicker))
        return picker->getEmojiMap();
    return {};
}

void MsgSelectPanel::slotClickedExpressionButton()
{
}

void MsgSelectPanel::slotClickedImgButton()
{
    const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("请选择图片文件"), QString(),
                                                        QStringLiteral("图片文件(*.jpg *.png *.bmp *.pgm *.pbm);;所有文件(*.*)"));
    emit signalImgSelected(QFileInfo(chosen).filePath());
}

void MsgSelectPanel::slotClickedRecordButton()
{
    emit signalStartRecordVoice();
}

void MsgSelectPanel::slotSmartQuestion()
{
    emit signalSmartQuestion();
}

void MsgSelectPanel::showEmojiMenu()
{
    if (!m_emojiPicker)
        return;
    const QPoint p = m_emojiButton->mapToGlobal(QPoint(0, 0));
    // Places the menu above the button: with the button at (500, 700) and a picker 300 high, it
    // goes to (490, 390). The move must come first, as exec() opens the menu at its current
    // position.
    m_emojiMenu->move(p.x() - kEmojiMenuGap, p.y() - m_emojiPicker->height() - kEmojiMenuGap);
    // Blocks in a nested event loop until the menu closes, for example through the hide() in
    // onEmojiPicked.
    m_emojiMenu->exec();
}

void MsgSelectPanel::onEmojiPicked(const QString &filename, const QString &code)
{
    qDebug() << "filename:" << filename << "code:" << code;
    emit signalExpression(filename, code);
    m_emojiMenu->hide();
}

} // namespace Imx
