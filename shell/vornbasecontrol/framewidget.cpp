/*
 * Builds a borderless window with its own title bar in two steps. The constructor makes the
 * helper, title bar and layout; create() then sizes the window, fills the layout and activates the
 * helper, so it has to be called separately after construction.
 */
#include "framewidget.h"

#include "framelesshelper.h"
#include "titlebar.h"

#include <QVBoxLayout>

namespace {

constexpr auto kStartWidth = 800;
constexpr auto kStartHeight = 600;

} // namespace

FrameWidget::FrameWidget(QWidget *parent, const QString &path)
    : BaseWidget(parent, path)
    , m_pHelper(nullptr)
    , m_pTitleBar(nullptr)
    , m_pLayout(nullptr)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setMouseTracking(true);
    m_pHelper = new FramelessHelper(this);
    m_pTitleBar = new TitleBar(this, QString());
    m_pTitleBar->createTitleBar(nullptr);
    m_pLayout = new QVBoxLayout();
    // The title bar sees this window's events before the window does.
    installEventFilter(m_pTitleBar);
}

FrameWidget::~FrameWidget()
{
    m_pHelper->removeFrom(this);
}

void FrameWidget::create()
{
    resize(kStartWidth, kStartHeight);
    m_pLayout->addWidget(m_pTitleBar);
    // The stretch takes the spare height, which keeps the title bar at the top edge.
    m_pLayout->addStretch();
    m_pLayout->setSpacing(0);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    setLayout(m_pLayout);

    m_pHelper->activateOn(this);
    m_pHelper->setTitleHeight(static_cast<uint>(m_pTitleBar->height()));
    m_pHelper->setWidgetMovable(true);
    m_pHelper->setWidgetResizable(true);
}
