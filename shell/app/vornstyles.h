#pragma once

#include <QColor>
#include <QPixmap>

// The colours and small pictures of the current skin, in the layout the
// chart and quote controls read. A new record has every colour invalid and
// every pixmap null.
struct VornStyles
{
    QColor riseColor;
    QColor fallColor;
    QColor plainColor;
    QColor ratioRaiseColor;
    QColor ratioFallColor;
    QColor normalColor;
    QColor gridLineColor;
    QColor fundRiseColor;
    QColor fundFallColor;
    QColor clickableColor;
    QPixmap filePixmap;
    QPixmap fileHoverPixmap;
    QPixmap ygPixmap;
    QPixmap downArrowPix;
    QPixmap upArrowPix;
    QPixmap mouseDragPix;
    QColor addStockTextClr;
    QColor addStockBorderNormalClr;
    QColor addStockBorderHoverClr;
    QColor addStockCrossNormalClr;
    QColor addStockCrossHoverClr;
    QColor lineColor;
};
