/*
 * Binds the skin's style sheet to one plain record of colours and pictures: each property reads
 * and writes the record's field of the same name. A setter only stores; the record as a whole is
 * handed on by onStyleChanged(), which runs on the first show and whenever the skin changes. The
 * accessors use the record without a null check, so it has to exist from the constructor until the
 * destructor frees it.
 */
#pragma once

#include "framelesswidget.h"
#include "vornstyles.h"

// Base of the main window. The skin's style sheet sets the style record's
// fields through the Qt properties below; the record is handed to the chart
// controls and published on the bus before the first paint and again after
// every skin change.
class VornMainStyledWnd : public FrameLessWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor riseColor READ riseColor WRITE setRiseColor)
    Q_PROPERTY(QColor plainColor READ plainColor WRITE setPlainColor)
    Q_PROPERTY(QColor fallColor READ fallColor WRITE setFallColor)
    Q_PROPERTY(QColor ratioRaiseColor READ ratioRaiseColor WRITE setRatioRaiseColor)
    Q_PROPERTY(QColor ratioFallColor READ ratioFallColor WRITE setRatioFallColor)
    Q_PROPERTY(QColor normalColor READ normalColor WRITE setNormalColor)
    Q_PROPERTY(QColor gridLineColor READ gridLineColor WRITE setGridLineColor)
    Q_PROPERTY(QColor fundRiseColor READ fundRiseColor WRITE setFundRiseColor)
    Q_PROPERTY(QColor fundFallColor READ fundFallColor WRITE setFundFallColor)
    Q_PROPERTY(QColor clickableColor READ clickableColor WRITE setClickableColor)
    Q_PROPERTY(QPixmap filePixmap READ filePixmap WRITE setFilePixmap)
    Q_PROPERTY(QPixmap fileHoverPixmap READ fileHoverPixmap WRITE setFileHoverPixmap)
    Q_PROPERTY(QPixmap ygPixmap READ ygPixmap WRITE setYgPixmap)
    Q_PROPERTY(QPixmap downArrowPix READ downArrowPix WRITE setDownArrowPix)
    Q_PROPERTY(QPixmap upArrowPix READ upArrowPix WRITE setUpArrowPix)
    Q_PROPERTY(QPixmap mouseDragPix READ mouseDragPix WRITE setMouseDragPix)
    Q_PROPERTY(QColor addStockTextClr READ addStockTextClr WRITE setAddStockTextClr)
    Q_PROPERTY(QColor addStockBorderNormalClr READ addStockBorderNormalClr WRITE setAddStockBorderNormalClr)
    Q_PROPERTY(QColor addStockBorderHoverClr READ addStockBorderHoverClr WRITE setAddStockBorderHoverClr)
    Q_PROPERTY(QColor addStockCrossNormalClr READ addStockCrossNormalClr WRITE setAddStockCrossNormalClr)
    Q_PROPERTY(QColor addStockCrossHoverClr READ addStockCrossHoverClr WRITE setAddStockCrossHoverClr)
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor)

public:
    // The record is made before the skin signal is connected, so a skin change that comes before
    // the first show already finds it.
    explicit VornMainStyledWnd(QWidget *parent = nullptr, const QString &busName = QString());
    ~VornMainStyledWnd() override;

    // Stays owned by this object and is freed with it: a caller must not delete the pointer or
    // keep it longer than the window.
    const VornStyles *styles() const { return m_styles; }

    // Returned by value, as in the other getters: changing the result leaves the record as it is.
    // A copied QPixmap shares its pixels until one side is changed.
    QColor riseColor() const { return m_styles->riseColor; }
    // Sends no signal, and the properties declare no NOTIFY: code that sets a field by hand has to
    // call onStyleChanged() itself to have the record handed on again.
    void setRiseColor(const QColor &value) { m_styles->riseColor = value; }
    QColor plainColor() const { return m_styles->plainColor; }
    void setPlainColor(const QColor &value) { m_styles->plainColor = value; }
    QColor fallColor() const { return m_styles->fallColor; }
    void setFallColor(const QColor &value) { m_styles->fallColor = value; }
    QColor ratioRaiseColor() const { return m_styles->ratioRaiseColor; }
    void setRatioRaiseColor(const QColor &value) { m_styles->ratioRaiseColor = value; }
    QColor ratioFallColor() const { return m_styles->ratioFallColor; }
    void setRatioFallColor(const QColor &value) { m_styles->ratioFallColor = value; }
    QColor normalColor() const { return m_styles->normalColor; }
    void setNormalColor(const QColor &value) { m_styles->normalColor = value; }
    QColor gridLineColor() const { return m_styles->gridLineColor; }
    void setGridLineColor(const QColor &value) { m_styles->gridLineColor = value; }
    QColor fundRiseColor() const { return m_styles->fundRiseColor; }
    void setFundRiseColor(const QColor &value) { m_styles->fundRiseColor = value; }
    QColor fundFallColor() const { return m_styles->fundFallColor; }
    void setFundFallColor(const QColor &value) { m_styles->fundFallColor = value; }
    QColor clickableColor() const { return m_styles->clickableColor; }
    void setClickableColor(const QColor &value) { m_styles->clickableColor = value; }
    QPixmap filePixmap() const { return m_styles->filePixmap; }
    void setFilePixmap(const QPixmap &value) { m_styles->filePixmap = value; }
    QPixmap fileHoverPixmap() const { return m_styles->fileHoverPixmap; }
    void setFileHoverPixmap(const QPixmap &value) { m_styles->fileHoverPixmap = value; }
    QPixmap ygPixmap() const { return m_styles->ygPixmap; }
    void setYgPixmap(const QPixmap &value) { m_styles->ygPixmap = value; }
    QPixmap downArrowPix() const { return m_styles->downArrowPix; }
    void setDownArrowPix(const QPixmap &value) { m_styles->downArrowPix = value; }
    QPixmap upArrowPix() const { return m_styles->upArrowPix; }
    void setUpArrowPix(const QPixmap &value) { m_styles->upArrowPix = value; }
    QPixmap mouseDragPix() const { return m_styles->mouseDragPix; }
    void setMouseDragPix(const QPixmap &value) { m_styles->mouseDragPix = value; }
    QColor addStockTextClr() const { return m_styles->addStockTextClr; }
    void setAddStockTextClr(const QColor &value) { m_styles->addStockTextClr = value; }
    QColor addStockBorderNormalClr() const { return m_styles->addStockBorderNormalClr; }
    void setAddStockBorderNormalClr(const QColor &value) { m_styles->addStockBorderNormalClr = value; }
    QColor addStockBorderHoverClr() const { return m_styles->addStockBorderHoverClr; }
    void setAddStockBorderHoverClr(const QColor &value) { m_styles->addStockBorderHoverClr = value; }
    QColor addStockCrossNormalClr() const { return m_styles->addStockCrossNormalClr; }
    void setAddStockCrossNormalClr(const QColor &value) { m_styles->addStockCrossNormalClr = value; }
    QColor addStockCrossHoverClr() const { return m_styles->addStockCrossHoverClr; }
    void setAddStockCrossHoverClr(const QColor &value) { m_styles->addStockCrossHoverClr = value; }
    QColor lineColor() const { return m_styles->lineColor; }
    void setLineColor(const QColor &value) { m_styles->lineColor = value; }

public slots:
    // Virtual, and reached through a lambda and from showEvent(), so an override runs in both
    // cases. An override has to call this version too, or the record is neither given to
    // ViewStyles nor published.
    virtual void onStyleChanged();

protected:
    // Qt polishes a widget before its first show event, so the style sheet's property values are
    // in the record by the time it is published here.
    void showEvent(QShowEvent *event) override;

private:
    // Set on the first show and not cleared again: hiding and showing the window later publishes
    // nothing, since skin changes publish by themselves.
    bool m_stylesApplied = false;
    // Owned. The address stays the same for the window's whole life; a skin change alters the
    // fields only.
    VornStyles *m_styles = nullptr;
};
