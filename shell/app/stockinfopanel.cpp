/*
 * Puts a name label and a value label side by side; a click on either emits clicked with the
 * panel's stock code.
 */
#include "stockinfopanel.h"

#include "smallcontrols.h"

#include <QHBoxLayout>
#include <QVariant>

StockInfoPanel::StockInfoPanel(const QString &name, QWidget *parent)
    : BaseWidget(parent, QString())
    , m_name(name)
{
    createWg();
}

void StockInfoPanel::createWg()
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);

    auto *nameLabel = new ActivityLabel(m_name, this);
    nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    nameLabel->setCursor(Qt::PointingHandCursor);

    // The dashes stay until a caller writes a quote through valueLabel(); the panel does not
    // change this text itself.
    m_valueLabel = new ActivityLabel(QStringLiteral("-- -- --"), this);
    m_valueLabel->setObjectName(QStringLiteral("centertoplbl"));
    m_valueLabel->setProperty("updown", QVariant(0));
    m_valueLabel->setCursor(Qt::PointingHandCursor);

    layout->addWidget(nameLabel);
    layout->addWidget(m_valueLabel);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The code is read at the click, so one set after construction is the one sent.
    connect(nameLabel, &ActivityLabel::clicked, this, [this] { emit clicked(getStockCode()); });
    connect(m_valueLabel, &ActivityLabel::clicked, this, [this] { emit clicked(getStockCode()); });
}
