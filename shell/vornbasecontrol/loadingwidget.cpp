/*
 * Centres an animated GIF in the widget and starts it in the constructor, with no further call
 * needed.
 */
#include "loadingwidget.h"

#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

namespace {
constexpr auto kAnimationSidePx = 100;
}

LoadingWidget::LoadingWidget(QWidget *parent)
    : BaseWidget(parent, QString())
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    // QLabel::setMovie does not take ownership, so the widget is the movie's parent and deletes
    // it.
    m_movie = new QMovie(QStringLiteral(":/img/0controls/tips/loading.gif"), QByteArray(), this);
    m_movie->setScaledSize(QSize(kAnimationSidePx, kAnimationSidePx));
    m_label->setMovie(m_movie);
    layout->addWidget(m_label, 0, Qt::AlignCenter);
    m_movie->start();
}
