#include "vornguidewnd.h"

#include "outsidepicture.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr auto kButtonHalfWidth = 100;
constexpr auto kButtonTopAboveBottom = 72;
constexpr auto kButtonBottomAboveBottom = 36;

} // namespace

VornGuideWnd::VornGuideWnd(QWidget *parent)
    : BaseWidget(parent, QString())
{
    m_button = new QPushButton(QStringLiteral("我知道了"), this);
    m_button->setObjectName(QStringLiteral("guide_bt"));
    m_imageLabel = new QLabel(this);
    m_imageLabel->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_imageLabel);
    connect(m_button, &QPushButton::clicked, this, &VornGuideWnd::signalClicGuideButton);
}

VornGuideWnd::~VornGuideWnd() = default;

void VornGuideWnd::setGuideImage(const QString &path)
{
    // The path comes with a bus message from pages: it is read as any picture
    // from outside (a regular file or a built-in resource only, within the
    // pixel limits, decoded at about the window's size).
    const QPixmap picture = QPixmap::fromImage(OutsidePicture::readImage(path, size()));
    if (picture.isNull()) {
        m_imageLabel->clear();
        return;
    }
    m_imageLabel->setPixmap(picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void VornGuideWnd::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        emit signalClicGuideButton();
}

void VornGuideWnd::resizeEvent(QResizeEvent *event)
{
    const QRect area = geometry();
    const int w = area.width();
    const int b = area.bottom();
    m_button->setGeometry(QRect(QPoint(w / 2 - kButtonHalfWidth, b - kButtonTopAboveBottom),
                                QPoint(w / 2 + kButtonHalfWidth, b - kButtonBottomAboveBottom)));
    QWidget::resizeEvent(event);
}
