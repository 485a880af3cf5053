#pragma once

#include "vornbasecontrol_global.h"

#include <QToolButton>

#include <limits>

// Tool button that can carry a small red badge with a number.
class VORNBASECONTROL_EXPORT RedPointToolButton : public QToolButton
{
    Q_OBJECT

public:
    static constexpr int kNoBadge = std::numeric_limits<int>::max();

    explicit RedPointToolButton(QWidget *parent = nullptr);

    void upateRetPoint(int count);
    int redPointCount() const { return m_count; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count = kNoBadge;
};
