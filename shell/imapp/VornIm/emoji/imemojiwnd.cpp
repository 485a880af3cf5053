#include "emoji/imemojiwnd.h"

#include <QGridLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr auto kFrameWidth = 400;
constexpr auto kFrameExtraHeight = 10;
// Frameless, stays on top, window-type bits 0x1B; a menu that adopts the
// picker drops the window type again.
constexpr auto kWindowFlags = 0x0004081B;

} // namespace

IMEmojiWnd::IMEmojiWnd(EmojiSelectCallback callback, QWidget *parent)
    : QFrame(parent)
{
    setupForm();
    setObjectName(QStringLiteral("IMEmojiWnd"));
    setWindowFlags(Qt::WindowFlags(kWindowFlags));

    m_paintPixmap = new IMPaintPixmap(std::move(callback), this);
    m_v->addWidget(m_paintPixmap);
    connect(m_paintPixmap, &IMPaintPixmap::signalMiniHeightChanged, this,
            [this](int height) { setFixedSize(kFrameWidth, height + kFrameExtraHeight); });
    m_paintPixmap->initPixmapList();
}

IMEmojiWnd::~IMEmojiWnd() = default;

QHash<QString, EmojiItem> IMEmojiWnd::getEmojiMap() const
{
    return m_paintPixmap->getEmojiMap();
}

void IMEmojiWnd::setupForm()
{
    setObjectName(QStringLiteral("IMEmojiWnd"));
    resize(222, 72);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setWindowTitle(QStringLiteral("Frame"));

    m_gridLayout = new QGridLayout(this);
    m_gridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_gridLayout->setSpacing(0);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("scrollArea"));
    m_scrollArea->setWidgetResizable(true);

    m_scrollAreaWidgetContents = new QWidget();
    m_scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    m_scrollAreaWidgetContents->setGeometry(QRect(0, 0, 218, 68));

    m_gridLayout2 = new QGridLayout(m_scrollAreaWidgetContents);
    m_gridLayout2->setObjectName(QStringLiteral("gridLayout_2"));
    m_gridLayout2->setSpacing(0);
    m_gridLayout2->setContentsMargins(0, 0, 0, 0);

    m_v = new QVBoxLayout();
    m_v->setObjectName(QStringLiteral("v"));
    m_v->setSpacing(0);
    m_gridLayout2->addLayout(m_v, 0, 0, 1, 1);

    m_scrollArea->setWidget(m_scrollAreaWidgetContents);
    m_gridLayout->addWidget(m_scrollArea, 0, 0, 1, 1);
}
