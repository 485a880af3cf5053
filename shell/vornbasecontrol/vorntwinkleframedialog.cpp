/*
 * Builds a frameless dialog that the helper lets the user move and resize, with an empty central
 * widget filling it up to the margin.
 */
#include "vorntwinkleframedialog.h"

#include "framelesshelper.h"

#include <QVBoxLayout>

namespace {

constexpr auto kFrameMargin = 1;

} // namespace

VornTwinkleFrameDialog::VornTwinkleFrameDialog(QWidget *parent)
    : VornTwinkleBaseDialog(parent, QStringLiteral("VornTwinkleFrameDialog"))
    , m_pHelper(new FramelessHelper(this))
    , m_pCentralWidget(new QWidget(this))
{
    m_pHelper->activateOn(this);
    m_pHelper->setWidgetMovable(true);
    m_pHelper->setWidgetResizable(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kFrameMargin, kFrameMargin, kFrameMargin, kFrameMargin);
    layout->addWidget(m_pCentralWidget);
}

VornTwinkleFrameDialog::~VornTwinkleFrameDialog()
{
    // Detaches the helper while the dialog's QWidget part still exists.
    m_pHelper->removeFrom(this);
}
