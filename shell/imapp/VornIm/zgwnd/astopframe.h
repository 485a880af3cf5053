/*
 * Declares a title row that paints its own text and exposes its clicked state as a property, so
 * that style sheets can select on it.
 */
#pragma once

#include "vornim_global.h"

#include <QFont>
#include <QFrame>

class ASPubutton;

// Title row of a diagnosis request: title, request time and the button that
// answers ("回复") or shows the answer ("查看").
class VORNIM_EXPORT ASTopFrame : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(bool topClick READ isTopClick WRITE setTopClick)

public:
    // Width of the box in which the time is centred; the title ends where this box begins.
    static constexpr int kTimeBoxWidth = 120;

    explicit ASTopFrame(int listType, QWidget *parent = nullptr);

    void setData(const QString &title, uint time);
    void setTopClick(bool value);
    bool isTopClick() const { return m_topClick; }

    QString title() const { return m_title; }
    QString timeText() const { return m_time; }
    ASPubutton *button() const { return m_button; }
    QFont paintFont() const { return m_font; }

signals:
    void signalTopClick();
    // Emitted only on a mouse press, unlike signalTopClick, which setTopClick() emits as well.
    void signalRecentClicked();
    void signalBtnClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void repolish();

    QString m_title;
    QString m_time;
    ASPubutton *m_button = nullptr;
    int m_listType = 0;
    bool m_topClick = false;
    QFont m_font;
};
