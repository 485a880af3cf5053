#pragma once

#include "vornim_global.h"

#include <QColor>
#include <QPushButton>
#include <QString>

namespace Imx {

// The title bar's chat button: its caption and, while unread chat messages
// exist, a dot that blinks green and red once a second. It also starts and
// stops the chat data cache with the quote link. GUI thread only.
class VORNIM_EXPORT KesChatIndButton : public QPushButton
{
    Q_OBJECT

public:
    static constexpr int kBlinkMs = 1000;

    explicit KesChatIndButton(const QString &text, QWidget *parent = nullptr);

    // Hides QAbstractButton::setText: the caption is painted, not the
    // button's own text.
    void setText(const QString &text);
    QString text() const { return m_text; }

    void onNetIoReady(bool ready);

    bool hasUnreadForTest() const { return m_hasUnread; }
    int blinkTimerIdForTest() const { return m_blinkTimerId; }
    QColor dotColorForTest() const { return m_dotColor; }
    // Where the dot is drawn, in widget coordinates.
    QRect dotRectForTest() const;

public slots:
    void drawMsgFlag();

private slots:
    void slotChangeUnreadMsg();
    void slotFinishedRefreshMailList(int code, const QString &message);

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QRect dotRect(const QFontMetrics &metrics) const;

    QColor m_dotColor = Qt::red;
    int m_blinkTimerId = -1;
    int m_blinkCount = 0;
    QString m_text;
    bool m_hasUnread = false;
};

} // namespace Imx
