/*
 * Paints a heading bar and a one-line hint page directly, without child widgets. The heading
 * places its logo and product name at fixed pixels, while the telephone number is measured so that
 * it stays at the right edge, with its icon just before it. Both texts share one baseline, taken
 * from the height of the name's font.
 */
#include "kesleftitlebar.h"

#include "vorncfg.h"

#include <QFontMetrics>
#include <QPainter>

namespace Imx {

namespace {
const char kFamily[] = "微软雅黑";
constexpr int kNamePixelSize = 14;
constexpr int kTelPixelSize = 12;
constexpr int kBaseLine = 37;

// Integer division rounds down: a 19 pixel line gives 9, which puts the baseline at 9 + 37 = 46.
int halfLineHeight()
{
    QFont font;
    font.setFamily(QString::fromUtf8(kFamily));
    font.setPixelSize(kNamePixelSize);
    return QFontMetrics(font).height() / 2;
}
} // namespace

KesLeftTitleBar::KesLeftTitleBar(QWidget *parent)
    : QFrame(parent)
    , m_logo(QStringLiteral(":/clientImQss/img/zgwnd/kes logo.png"))
    , m_phoneIcon(QStringLiteral(":/clientImQss/img/zgwnd/Phone.png"))
    , m_productName(QStringLiteral("青语"))
    , m_telephone(Vorncfg::getInstance()->newProductCfg(QStringLiteral("service_tel")))
{
}

int KesLeftTitleBar::telephoneX() const
{
    // Works on a copy with its own size, because paintEvent switches m_font between 14 and 12
    // pixels.
    QFont font = m_font;
    font.setFamily(QString::fromUtf8(kFamily));
    font.setPixelSize(kTelPixelSize);
    // At width 260 with a text 80 pixels wide, the text starts at 259 - 80 - 8 = 171.
    return (width() - 1) - QFontMetrics(font).horizontalAdvance(m_telephone) - 8;
}

void KesLeftTitleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(QStringLiteral("#363E47")));

    const int half = halfLineHeight();
    m_font.setPixelSize(kNamePixelSize);
    m_font.setFamily(QString::fromUtf8(kFamily));
    painter.setFont(m_font);
    painter.drawPixmap(QRect(QPoint(20, 20), QPoint(55, 53)), m_logo);

    painter.setPen(QColor(QStringLiteral("#FFFFFF")));
    painter.drawText(QPoint(67, half + kBaseLine), m_productName);

    m_font.setPixelSize(kTelPixelSize);
    painter.setFont(m_font);
    const int x = telephoneX();
    painter.setPen(QColor(QStringLiteral("#8D98A2")));
    painter.drawText(QPoint(x, half + kBaseLine), m_telephone);

    // With half = 9 this is 39.5, cut to 39. After the adjustment the icon covers 36 to 48
    // vertically and x - 19 to x - 7 horizontally, 13 pixels each way, since both corners of a
    // QRect count.
    const int top = static_cast<int>(half + kBaseLine - 6.5);
    QRect icon(QPoint(x - 18, top), QPoint(x - 7, top + 12));
    icon.adjust(-1, -3, 0, -3);
    painter.drawPixmap(icon, m_phoneIcon);
}

KesZGTipsFrame::KesZGTipsFrame(QWidget *parent)
    : QLabel(parent)
{
    m_font.setPixelSize(14);
    m_font.setFamily(QString::fromUtf8(kFamily));
    setFont(m_font);
}

QString KesZGTipsFrame::hintText()
{
    return QStringLiteral("您暂时未提交任何需求，点击下方我要诊股进行提交.");
}

void KesZGTipsFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(QStringLiteral("#262626")));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, hintText());
}

} // namespace Imx
