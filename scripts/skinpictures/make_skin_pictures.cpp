// Draws the pictures the skins name (side bar, title bar, status bar, the chat
// window's buttons), for one skin, as PNG files, and writes a resource list
// for them:
//
//   make_skin_pictures black|white <folder>
//
// <folder>/pictures.qrc lists every file under its path inside the skin
// (img/1mainwindow/...), so rcc can add them beside the skin's own files.
// The captions are drawn with the CJK face the program itself uses.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Filled by position in paletteFor, so a colour added or moved here must be added or moved in both
// of its lists too.
struct Palette
{
    QColor ink;         // icons and captions at rest
    QColor inkHover;
    QColor inkDisabled;
    QColor accent;      // the checked page, the close button
    QColor hoverBack;
    QColor pressedBack;
    QColor checkedBack;
    QColor paper;       // the public-account picture
};

// Returns the colours of the dark or the light skin. Only paper is the same in both, plain white.
Palette paletteFor(bool dark)
{
    if (dark)
        return {QColor(0x9a, 0x9d, 0xa6), QColor(0xe6, 0xe8, 0xec), QColor(0x4a, 0x4d, 0x55),
                QColor(0xe0, 0x48, 0x3e), QColor(0x26, 0x28, 0x2f), QColor(0x1e, 0x1f, 0x24),
                QColor(0x3a, 0x22, 0x22), QColor(0xff, 0xff, 0xff)};
    return {QColor(0x5d, 0x60, 0x68), QColor(0x20, 0x22, 0x26), QColor(0xbf, 0xc2, 0xc8),
            QColor(0xd9, 0x3a, 0x30), QColor(0xe6, 0xe8, 0xec), QColor(0xd6, 0xd9, 0xde),
            QColor(0xfb, 0xe4, 0xe2), QColor(0xff, 0xff, 0xff)};
}

// A state picks the ink in inkFor and the background in backFor; a new one needs a decision in
// both.
enum class State { Normal, Hover, Pressed, Checked, Disabled };

// Pairs a state with the ending of its file name, as in close_hover.png.
struct StateName
{
    State state;
    const char *suffix;
};

// Plain buttons have no checked picture; only the side bar's pages, listed next, do.
const StateName kButtonStates[] = {
    {State::Normal, "normal"}, {State::Hover, "hover"}, {State::Pressed, "pressed"}, {State::Disabled, "disabled"}};
const StateName kPageStates[] = {{State::Normal, "normal"},
                                 {State::Hover, "hover"},
                                 {State::Pressed, "pressed"},
                                 {State::Checked, "checked"},
                                 {State::Disabled, "disabled"}};

using Glyph = std::function<void(QPainter &, const QRectF &, const QColor &)>;

// Round caps and joins keep the ends and corners of thin strokes soft at these small sizes. The
// width is in pixels.
QPen pen(const QColor &color, qreal width = 1.6)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The size is in pixels rather than points, so captions fit their boxes whatever resolution the
// platform reports.
QFont captionFont(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// ---- side-bar glyphs, drawn in a square box ----

void glyphHome(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c));
    // Heights are also taken from the width, here and in most glyphs below, so the box passed in
    // must be square.
    const qreal x = r.x(), y = r.y(), w = r.width();
    QPainterPath roof;
    roof.moveTo(x + 1, y + w * 0.48);
    roof.lineTo(x + w / 2, y + 2);
    roof.lineTo(x + w - 1, y + w * 0.48);
    p.drawPath(roof);
    p.drawRect(QRectF(x + w * 0.2, y + w * 0.42, w * 0.6, w * 0.52));
    p.drawRect(QRectF(x + w * 0.42, y + w * 0.66, w * 0.16, w * 0.28));
}

// Walks ten points 36 degrees apart, starting straight up and alternating the outer and inner
// radius. A 20 pixel box gives radii of 9.5 and 4.275.
void glyphStar(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c));
    QPainterPath star;
    const QPointF o = r.center();
    const qreal outer = r.width() / 2 - 0.5, inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const qreal a = -M_PI / 2 + i * M_PI / 5;
        const qreal rad = i % 2 ? inner : outer;
        // The top point reaches the full radius above the centre but the lower ones only about
        // 0.81 of it. Moving down one pixel evens this out: 8.5 above and 8.7 below for a radius
        // of 9.5.
        const QPointF pt(o.x() + rad * std::cos(a), o.y() + rad * std::sin(a) + 1);
        i ? star.lineTo(pt) : star.moveTo(pt);
    }
    star.closeSubpath();
    p.drawPath(star);
}

// The three arrays run in parallel, one entry per candle, as shares of the box.
void glyphCandles(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c, 1.4));
    const qreal x = r.x(), y = r.y(), w = r.width();
    const qreal cols[] = {0.18, 0.5, 0.82};
    const qreal tops[] = {0.3, 0.05, 0.22};
    const qreal bottoms[] = {0.85, 0.7, 0.98};
    for (int i = 0; i < 3; ++i) {
        const qreal cx = x + w * cols[i];
        p.drawLine(QPointF(cx, y + w * tops[i]), QPointF(cx, y + w * bottoms[i]));
        // The body starts and ends 0.15 inside its wick: the middle candle's wick runs from 0.05
        // to 0.7 and its body from 0.2 to 0.55.
        const QRectF body(cx - w * 0.09, y + w * (tops[i] + 0.15), w * 0.18, w * (bottoms[i] - tops[i] - 0.3));
        p.fillRect(body, c);
    }
}

void glyphLineChart(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c));
    const qreal x = r.x(), y = r.y(), w = r.width();
    p.drawLine(QPointF(x + 1, y + 1), QPointF(x + 1, y + w - 1));
    p.drawLine(QPointF(x + 1, y + w - 1), QPointF(x + w - 1, y + w - 1));
    QPainterPath line;
    line.moveTo(x + w * 0.15, y + w * 0.7);
    line.lineTo(x + w * 0.4, y + w * 0.42);
    line.lineTo(x + w * 0.6, y + w * 0.58);
    line.lineTo(x + w * 0.92, y + w * 0.18);
    p.drawPath(line);
}

// Four squares of 0.42 of the width leave 0.16 between them, so 20 pixels split into 8.4, 3.2 and
// 8.4. The remainder of i gives the column and the quotient the row.
void glyphBlocks(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c));
    const qreal s = r.width() * 0.42, gap = r.width() - 2 * s;
    for (int i = 0; i < 4; ++i) {
        const QRectF box(r.x() + (i % 2) * (s + gap), r.y() + (i / 2) * (s + gap), s, s);
        // The solid square grows by half a pixel on each side, since the outlines' pen also
        // reaches past their edges and a bare fill would look smaller.
        if (i == 3)
            p.fillRect(box.adjusted(-0.5, -0.5, 0.5, 0.5), c);
        else
            p.drawRoundedRect(box, 1.5, 1.5);
    }
}

void glyphNews(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c));
    const qreal x = r.x(), y = r.y(), w = r.width();
    p.drawRoundedRect(QRectF(x + w * 0.12, y + 1, w * 0.76, w - 2), 2, 2);
    // Text lines at 0.25, 0.42, 0.59 and 0.76 of the height; the last one stops short, like the
    // end of a paragraph.
    for (int i = 0; i < 4; ++i) {
        const qreal ly = y + w * (0.25 + i * 0.17);
        p.drawLine(QPointF(x + w * 0.28, ly), QPointF(x + w * (i == 3 ? 0.55 : 0.72), ly));
    }
}

void glyphBars(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c));
    const qreal x = r.x(), y = r.y(), w = r.width();
    p.drawLine(QPointF(x + 1, y + w - 1), QPointF(x + w - 1, y + w - 1));
    const qreal heights[] = {0.45, 0.8, 0.6, 0.95};
    for (int i = 0; i < 4; ++i) {
        const qreal bx = x + w * (0.1 + i * 0.22);
        // Top and height are offset so that all bars end at the same level, one pixel above the
        // base line: in a 20 pixel box the first runs from 10 to 18 and the line lies at 19.
        p.fillRect(QRectF(bx, y + w * (1 - heights[i]) - 1, w * 0.14, w * heights[i] - 1), c);
    }
}

void glyphTarget(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c));
    const QPointF o = r.center();
    p.drawEllipse(o, r.width() / 2 - 1, r.width() / 2 - 1);
    p.drawEllipse(o, r.width() * 0.26, r.width() * 0.26);
    p.setBrush(c);
    p.drawEllipse(o, 1.6, 1.6);
    // The brush is cleared again because glyphs expect to start without one; a brush left set
    // would fill the next outlined shape.
    p.setBrush(Qt::NoBrush);
    // The shaft ends one pixel outside the box at the upper right, so the caller's canvas needs
    // some margin there.
    p.drawLine(o, QPointF(r.right() + 1, r.top() - 1));
}

// The corner mark of a QR code on its grid of seven modules: a ring one module wide, a gap of one
// and a core of three. The outline is centred half a module inside the edge; at s = 40 a module is
// about 5.7 pixels.
void finder(QPainter &p, qreal x, qreal y, qreal s, const QColor &c)
{
    p.setPen(pen(c, s / 7 * 1.2));
    p.drawRect(QRectF(x + s / 14, y + s / 14, s - s / 7, s - s / 7));
    p.fillRect(QRectF(x + s * 2 / 7, y + s * 2 / 7, s * 3 / 7, s * 3 / 7), c);
}

// Finder marks fill three corners and a small chequerboard the fourth. It is a picture of a code
// and carries no data.
void glyphCode(QPainter &p, const QRectF &r, const QColor &c)
{
    const qreal s = r.width() * 0.4;
    finder(p, r.x(), r.y(), s, c);
    finder(p, r.right() - s, r.y(), s, c);
    finder(p, r.x(), r.bottom() - s, s, c);
    const qreal d = r.width() * 0.13;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if ((i + j) % 2 == 0)
                p.fillRect(QRectF(r.right() - s + i * d, r.bottom() - s + j * d, d, d), c);
}

void glyphLive(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c));
    const qreal x = r.x(), y = r.y(), w = r.width();
    p.drawRoundedRect(QRectF(x + 1, y + w * 0.12, w - 2, w * 0.68), 2, 2);
    p.drawLine(QPointF(x + w * 0.3, y + w - 1), QPointF(x + w * 0.7, y + w - 1));
    QPainterPath play;
    play.moveTo(x + w * 0.42, y + w * 0.3);
    play.lineTo(x + w * 0.66, y + w * 0.46);
    play.lineTo(x + w * 0.42, y + w * 0.62);
    play.closeSubpath();
    // Filling the path with the colour directly leaves the painter's brush unset.
    p.fillPath(play, c);
}

// One page of the side bar. The name goes into the file name, while the caption is UTF-8 text
// drawn into the picture.
struct SideEntry
{
    const char *name;
    const char *caption;
    Glyph glyph;
};

// ---- writing ----

class Writer
{
public:
    // The root should be absolute: it is written into the resource list, where rcc would take a
    // relative path from the list's own folder. Save everything first, then call finish once.
    explicit Writer(const QString &root) : m_root(root) {}

    // PNG, or JPEG for a ".jpg" path, or a Windows icon for ".ico".
    bool save(const QString &path, const QImage &image)
    {
        // The picture is encoded in memory first, so one that cannot be encoded leaves no file
        // behind.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        // The endings are compared with case, so a path ending in .JPG would be written as PNG.
        const char *format = path.endsWith(QLatin1String(".jpg")) ? "JPG"
                             : path.endsWith(QLatin1String(".ico")) ? "ICO"
                                                                    : "PNG";
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format)) {
            std::fprintf(stderr, "cannot encode %s\n", qPrintable(path));
            m_ok = false;
            return false;
        }
        return saveBytes(path, bytes);
    }

    // Bytes already in their format (the loading animation).
    bool saveBytes(const QString &path, const QByteArray &bytes)
    {
        const QString file = m_root + QLatin1Char('/') + path;
        QFile out(file);
        // The folder is created before the file is opened, and a short write counts as a failure
        // just as an unopened file does.
        if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || out.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            m_ok = false;
            return false;
        }
        // A path is listed only after all its bytes were accepted, so a failed picture does not
        // enter the resource list.
        m_files << path;
        return true;
    }

    // Writes the list of what was saved even if some picture failed, but then returns false.
    bool finish()
    {
        QFile qrc(m_root + QStringLiteral("/pictures.qrc"));
        if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        QTextStream out(&qrc);
        out << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
        // The alias is the path inside the skin, under which the program finds the picture; the
        // element's text is where rcc reads it from.
        for (const QString &f : m_files)
            out << "  <file alias=\"" << f << "\">" << m_root << '/' << f << "</file>\n";
        out << "</qresource>\n</RCC>\n";
        return m_ok;
    }

private:
    QString m_root;
    QStringList m_files;
    // Turns false at the first failure and is never set back, so callers may ignore the result of
    // each save and ask finish at the end.
    bool m_ok = true;
};

// A new QImage holds undefined pixels, so it must be cleared before drawing; whatever a picture
// does not paint then stays transparent.
QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Hover and Pressed share one ink and differ only in their background. Normal leaves the switch
// and takes the resting ink below it.
QColor inkFor(const Palette &pal, State s)
{
    switch (s) {
    case State::Hover:
    case State::Pressed:
        return pal.inkHover;
    case State::Checked:
        return pal.accent;
    case State::Disabled:
        return pal.inkDisabled;
    case State::Normal:
        break;
    }
    return pal.ink;
}

// Paints the rounded ground behind a glyph. Normal and Disabled leave the colour invalid, so
// nothing is drawn and the bar shows through.
void backFor(QPainter &p, const QRectF &r, const Palette &pal, State s, qreal radius = 3)
{
    QColor back;
    if (s == State::Hover)
        back = pal.hoverBack;
    else if (s == State::Pressed)
        back = pal.pressedBack;
    else if (s == State::Checked)
        back = pal.checkedBack;
    if (!back.isValid())
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(r, radius, radius);
    // Without this reset, the outlines a glyph draws next would be filled with the background
    // colour.
    p.setBrush(Qt::NoBrush);
}

// A page button: glyph over its caption; the checked one is tinted and
// marked by a bar along its left edge.
QImage pageButton(const Palette &pal, const SideEntry &e, State s)
{
    // The glyph takes a 20 pixel square from x 22 and y 8, and the caption the band from y 33 to
    // 51.
    constexpr int kW = 64, kH = 56;
    QImage image = canvas(kW, kH);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    backFor(p, QRectF(2, 1, kW - 4, kH - 2), pal, s);
    if (s == State::Checked)
        p.fillRect(QRectF(2, 6, 3, kH - 12), pal.accent);
    const QColor ink = inkFor(pal, s);
    e.glyph(p, QRectF((kW - 20) / 2.0, 8, 20, 20), ink);
    // Set again because the glyph has left its own wide pen on the painter.
    p.setPen(ink);
    p.setFont(captionFont(12, s == State::Checked));
    p.drawText(QRectF(0, 33, kW, 18), Qt::AlignCenter, QString::fromUtf8(e.caption));
    return image;
}

// Takes nothing but the accent from the palette, lighter at the upper left and darker at the lower
// right, so the emblem follows the skin.
QImage logo(const Palette &pal)
{
    QImage image = canvas(40, 40);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 40, 40);
    fill.setColorAt(0, pal.accent.lighter(125));
    fill.setColorAt(1, pal.accent.darker(120));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(1, 1, 38, 38), 9, 9);
    // A young stalk with two leaves.
    p.setPen(pen(Qt::white, 2.2));
    p.drawLine(QPointF(20, 33), QPointF(20, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    QPainterPath left;
    // Each leaf is two curves, one out to the tip and one back to the starting point on the stalk,
    // so the outline closes by itself.
    left.moveTo(20, 22);
    left.cubicTo(14, 22, 9, 18, 8, 11);
    left.cubicTo(15, 11, 19, 15, 20, 22);
    p.drawPath(left);
    QPainterPath right;
    right.moveTo(20, 16);
    right.cubicTo(22, 9, 27, 6, 33, 6);
    right.cubicTo(32, 13, 27, 17, 20, 16);
    p.drawPath(right);
    return image;
}

QImage publicNumber(const Palette &pal)
{
    constexpr int kS = 260;
    QImage image(kS, kS, QImage::Format_ARGB32_Premultiplied);
    image.fill(pal.paper);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QColor ink(0x30, 0x32, 0x38);
    p.setPen(QPen(QColor(0xc9, 0xcc, 0xd2), 2, Qt::DashLine));
    p.drawRect(QRectF(8, 8, kS - 16, kS - 16));
    // A 100 pixel box gives finder marks of 40 pixels, large enough to show the ring and the core
    // apart.
    glyphCode(p, QRectF(80, 40, 100, 100), ink);
    p.setPen(ink);
    p.setFont(captionFont(20, true));
    p.drawText(QRectF(0, 160, kS, 30), Qt::AlignCenter, QStringLiteral("公众号二维码"));
    p.setFont(captionFont(13));
    p.setPen(QColor(0x80, 0x83, 0x8a));
    p.drawText(QRectF(0, 195, kS, 24), Qt::AlignCenter, QStringLiteral("示意图，非真实二维码"));
    return image;
}

// A neutral portrait: a paper-coloured head and shoulders on a disc of the resting ink, with
// transparent corners.
QImage head(const Palette &pal)
{
    QImage image = canvas(56, 56);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.ink);
    p.drawEllipse(QRectF(0, 0, 56, 56));
    p.setBrush(pal.paper);
    p.drawEllipse(QPointF(28, 21), 10, 10);
    QPainterPath body;
    // The lower corners at (10, 48) and (46, 48) lie about 26.9 from the centre, just inside the
    // disc's radius of 28, so the shoulders do not stick out.
    body.moveTo(10, 48);
    body.cubicTo(12, 36, 20, 33, 28, 33);
    body.cubicTo(36, 33, 44, 36, 46, 48);
    body.closeSubpath();
    p.drawPath(body);
    return image;
}

// ---- title-bar and status-bar buttons ----

QImage smallButton(int w, int h, const Palette &pal, State s, const Glyph &glyph, bool closeStyle = false,
                   qreal glyphShare = 0.5)
{
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    QColor ink = inkFor(pal, s);
    // A close button turns to the accent with a white glyph under the mouse and goes darker when
    // pressed. At rest and disabled it is drawn like any other button.
    if (closeStyle && (s == State::Hover || s == State::Pressed)) {
        p.setPen(Qt::NoPen);
        p.setBrush(s == State::Pressed ? pal.accent.darker(120) : pal.accent);
        p.drawRoundedRect(QRectF(0, 0, w, h), 3, 3);
        ink = Qt::white;
    } else {
        backFor(p, QRectF(0, 0, w, h), pal, s);
    }
    // The glyph's box is a centred square measured on the shorter side: a 34 x 30 button with a
    // share of 0.5 gets 15 pixels at (9.5, 7.5).
    const qreal side = std::min(w, h) * glyphShare;
    glyph(p, QRectF((w - side) / 2, (h - side) / 2, side, side), ink);
    return image;
}

void glyphMinimise(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c, 1.4));
    // In a 30 pixel high button the centre is y 15, the border between two pixel rows; the added
    // half puts the line in the middle of one row.
    p.drawLine(QPointF(r.left(), r.center().y() + 0.5), QPointF(r.right(), r.center().y() + 0.5));
}

void glyphMaximise(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c, 1.4));
    p.drawRect(r.adjusted(1, 1, -1, -1));
}

// Shows two overlapping windows. Only the edges of the rear one that stay visible are drawn, as an
// open path, so the front one needs no fill to hide the rest.
void glyphRestore(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c, 1.4));
    const qreal d = r.width() * 0.25;
    p.drawRect(QRectF(r.left(), r.top() + d, r.width() - d, r.height() - d));
    QPainterPath back;
    back.moveTo(r.left() + d, r.top() + d);
    back.lineTo(r.left() + d, r.top());
    back.lineTo(r.right(), r.top());
    back.lineTo(r.right(), r.bottom() - d);
    back.lineTo(r.right() - d, r.bottom() - d);
    p.drawPath(back);
}

void glyphClose(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c, 1.5));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

void glyphBack(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c, 1.8));
    const qreal cy = r.center().y();
    p.drawLine(QPointF(r.left(), cy), QPointF(r.right(), cy));
    p.drawLine(QPointF(r.left(), cy), QPointF(r.left() + r.width() * 0.45, r.top()));
    p.drawLine(QPointF(r.left(), cy), QPointF(r.left() + r.width() * 0.45, r.bottom()));
}

// The body is an outline closed along its lower rim, and the clapper is a separate arc under it.
void glyphBell(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c, 1.5));
    const qreal x = r.x(), y = r.y(), w = r.width();
    QPainterPath bell;
    bell.moveTo(x + w * 0.08, y + w * 0.8);
    bell.lineTo(x + w * 0.2, y + w * 0.62);
    bell.lineTo(x + w * 0.2, y + w * 0.4);
    bell.cubicTo(x + w * 0.2, y + w * 0.05, x + w * 0.8, y + w * 0.05, x + w * 0.8, y + w * 0.4);
    bell.lineTo(x + w * 0.8, y + w * 0.62);
    bell.lineTo(x + w * 0.92, y + w * 0.8);
    bell.closeSubpath();
    p.drawPath(bell);
    // Angles are in sixteenths of a degree and run anticlockwise from three o'clock. Starting at
    // 180 and sweeping 180 draws the lower half of the ellipse.
    p.drawArc(QRectF(x + w * 0.38, y + w * 0.76, w * 0.24, w * 0.22), 180 * 16, 180 * 16);
}

void glyphMore(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c, 1.4));
    // Two chevrons, each 0.45 of the width; the second starts level with the tip of the first, so
    // together they take 0.9.
    for (const qreal dx : {0.0, r.width() * 0.45}) {
        const qreal x = r.left() + dx;
        p.drawLine(QPointF(x, r.top()), QPointF(x + r.width() * 0.45, r.center().y()));
        p.drawLine(QPointF(x + r.width() * 0.45, r.center().y()), QPointF(x, r.bottom()));
    }
}

// Draws the usual button, then adds the notice dot with a second painter, which is possible
// because smallButton's own painter ended when it returned.
QImage bell(const Palette &pal, State s, bool flagged)
{
    QImage image = smallButton(28, 28, pal, s, glyphBell);
    if (flagged) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(pal.accent);
        // The glyph fills the square from 7 to 21, so the dot sits on its upper right corner. It
        // keeps the accent in every state, the disabled one included.
        p.drawEllipse(QPointF(20, 8), 3.5, 3.5);
    }
    return image;
}

QImage mini(const Palette &pal, State s)
{
    QImage image = canvas(40, 24);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    backFor(p, QRectF(0, 0, 40, 24), pal, s);
    const QColor ink = inkFor(pal, s);
    p.setPen(pen(ink, 1.2));
    // The half-pixel coordinates centre the thin frame on pixel rows and columns, so its straight
    // sides do not blur evenly over two.
    p.drawRoundedRect(QRectF(4.5, 5.5, 31, 13), 2, 2);
    p.setFont(captionFont(9, true));
    p.drawText(QRectF(4, 5, 32, 14), Qt::AlignCenter, QStringLiteral("MINI"));
    return image;
}

// A headset: the customer-service line.
void glyphHeadset(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c, 2));
    const qreal x = r.x(), y = r.y(), w = r.width();
    // Starting at 0 and sweeping 180 degrees gives the upper half of the ellipse, the band over
    // the head.
    p.drawArc(QRectF(x + w * 0.12, y + w * 0.08, w * 0.76, w * 0.8), 0, 180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(x + w * 0.04, y + w * 0.42, w * 0.2, w * 0.34), 3, 3);
    p.drawRoundedRect(QRectF(x + w * 0.76, y + w * 0.42, w * 0.2, w * 0.34), 3, 3);
    // The ear pads were filled without an outline; the microphone's arm needs the opposite, a pen
    // and no brush.
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(c, 1.6));
    QPainterPath mic;
    mic.moveTo(x + w * 0.86, y + w * 0.76);
    mic.quadTo(x + w * 0.84, y + w * 0.95, x + w * 0.56, y + w * 0.95);
    p.drawPath(mic);
    p.drawEllipse(QPointF(x + w * 0.52, y + w * 0.95), 1.5, 1.5);
}

// The guest's customer-service pop-up (165 x 68): a headset, the service
// line's caption and the number the program ships with; the menu's own
// colour shows through.
QImage customerService(const Palette &pal, const QString &tel)
{
    QImage image = canvas(165, 68);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    glyphHeadset(p, QRectF(12, 16, 34, 34), pal.accent);
    p.setPen(pal.inkHover);
    p.setFont(captionFont(14, true));
    // Without a number the caption's box spans the full height of 68, which centres it. With one
    // it takes y 12 to 32 and the number follows at 36 to 56.
    p.drawText(QRectF(56, tel.isEmpty() ? 0 : 12, 105, tel.isEmpty() ? 68 : 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("客服热线"));
    if (!tel.isEmpty()) {
        p.setPen(pal.accent);
        p.drawText(QRectF(56, 36, 107, 20), Qt::AlignLeft | Qt::AlignVCenter, tel);
    }
    return image;
}

// The customer-service number of the shipped cfg/newproduct.json that
// VORN_SERVICE_CFG names; empty when there is none.
QString shippedServiceTel()
{
    // With the variable unset the file name is empty, so opening fails and the result is an empty
    // string.
    QFile file(QString::fromLocal8Bit(qgetenv("VORN_SERVICE_CFG")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Broken JSON, a missing key or a value that is not a string all end as an empty string.
    // Longer text is cut to 20 characters.
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("service_tel")).toString().left(20);
}

// The connection dot of the status bar: a plug on green when connected, on
// red when the link is down, on grey before the first answer.
QImage online(const Palette &pal, const QColor &dot, bool crossed)
{
    QImage image = canvas(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    // The plug is drawn in paper on the coloured dot: a body, two prongs above it and a cable
    // below.
    p.setBrush(pal.paper);
    p.drawRoundedRect(QRectF(5, 6.5, 6, 4.5), 1, 1);
    p.setPen(pen(pal.paper, 1.2));
    p.drawLine(QPointF(6.5, 6.5), QPointF(6.5, 4));
    p.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 4));
    p.drawLine(QPointF(8, 11), QPointF(8, 12.5));
    // The stroke tells a lost link apart by shape as well as by colour.
    if (crossed) {
        p.setPen(pen(pal.paper, 1.4));
        p.drawLine(QPointF(4, 12), QPointF(12, 4));
    }
    return image;
}

// ---- the chat window's small buttons ----

void glyphSmiley(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c, 1.3));
    const QPointF o = r.center();
    const qreal rad = r.width() / 2 - 0.7;
    p.drawEllipse(o, rad, rad);
    // The eyes are filled discs, so the outline is switched off for them; pen and empty brush are
    // restored for the mouth.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(o.x() - rad * 0.38, o.y() - rad * 0.25), rad * 0.14, rad * 0.14);
    p.drawEllipse(QPointF(o.x() + rad * 0.38, o.y() - rad * 0.25), rad * 0.14, rad * 0.14);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(c, 1.3));
    // From 200 degrees anticlockwise by 140 the arc passes through the lowest point at 270, which
    // makes a smile.
    p.drawArc(QRectF(o.x() - rad * 0.55, o.y() - rad * 0.45, rad * 1.1, rad * 1.1), 200 * 16, 140 * 16);
}

// A framed landscape: a hill and the sun.
void glyphPicture(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c, 1.3));
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    const QRectF frame(x + 0.7, y + h * 0.12, w - 1.4, h * 0.76);
    p.drawRoundedRect(frame, 1.5, 1.5);
    QPainterPath hill;
    hill.moveTo(frame.left() + 1, frame.bottom() - 1);
    // Two peaks with a dip between them; closing the path along the frame's lower edge lets the
    // hill be filled.
    hill.lineTo(frame.left() + w * 0.38, frame.top() + h * 0.38);
    hill.lineTo(frame.left() + w * 0.6, frame.top() + h * 0.56);
    hill.lineTo(frame.left() + w * 0.72, frame.top() + h * 0.46);
    hill.lineTo(frame.right() - 1, frame.bottom() - 1);
    hill.closeSubpath();
    p.fillPath(hill, c);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(frame.right() - w * 0.22, frame.top() + h * 0.2), w * 0.08, w * 0.08);
    p.setBrush(Qt::NoBrush);
}

void glyphMicrophone(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c, 1.3));
    const qreal cx = r.center().x(), y = r.y(), w = r.width(), h = r.height();
    // The corner radius equals half the capsule's width, so both ends become half circles.
    p.drawRoundedRect(QRectF(cx - w * 0.2, y + 0.7, w * 0.4, h * 0.55), w * 0.2, w * 0.2);
    // The lower half of an ellipse forms the holder. Its lowest point is at 0.75 of the height,
    // exactly where the stem begins.
    p.drawArc(QRectF(cx - w * 0.38, y + h * 0.2, w * 0.76, h * 0.55), 180 * 16, 180 * 16);
    p.drawLine(QPointF(cx, y + h * 0.75), QPointF(cx, y + h - 0.7));
    p.drawLine(QPointF(cx - w * 0.25, y + h - 0.7), QPointF(cx + w * 0.25, y + h - 0.7));
}

// A speech bubble holding a question mark.
void glyphQuestion(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c, 1.3));
    const qreal x = r.x(), y = r.y(), w = r.width();
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(x + 0.7, y + 0.7, w - 1.4, w * 0.72), 2.5, 2.5);
    QPainterPath tail;
    tail.moveTo(x + w * 0.25, y + w * 0.7);
    tail.lineTo(x + w * 0.22, y + w - 0.7);
    tail.lineTo(x + w * 0.48, y + w * 0.7);
    // Uniting the two paths removes the edge between them, so bubble and tail get one continuous
    // outline. The tail starts inside the bubble to make sure they overlap.
    p.drawPath(bubble.united(tail));
    // The letter scales with the box: a share of 0.85 of 18 pixels is 15.3, which gives a 9 pixel
    // font.
    p.setFont(captionFont(int(w * 0.6), true));
    p.drawText(QRectF(x, y + 0.7, w, w * 0.72), Qt::AlignCenter, QStringLiteral("?"));
}

// Searching: a magnifying glass, its handle to the lower right.
void glyphMagnifier(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c, 1.6));
    const qreal d = r.width() * 0.68;
    p.drawEllipse(QRectF(r.left(), r.top(), d, d));
    // A point on the circle at 45 degrees lies at about 0.854 of its diameter, so the handle
    // starts right at the rim and does not enter the lens.
    p.drawLine(QPointF(r.left() + d * 0.86, r.top() + d * 0.86), r.bottomRight());
}

// The conversation's history: a clock face.
void glyphClock(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c, 1.3));
    const QPointF o = r.center();
    const qreal rad = r.width() / 2 - 0.7;
    p.drawEllipse(o, rad, rad);
    // The longer hand points to twelve and the shorter one to just before four.
    p.drawLine(o, QPointF(o.x(), o.y() - rad * 0.6));
    p.drawLine(o, QPointF(o.x() + rad * 0.45, o.y() + rad * 0.2));
}

void glyphPencil(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c, 1.2));
    const qreal x = r.x(), y = r.y(), w = r.width();
    QPainterPath body;
    body.moveTo(x + w * 0.05, y + w * 0.95);
    body.lineTo(x + w * 0.12, y + w * 0.65);
    body.lineTo(x + w * 0.7, y + w * 0.07);
    body.lineTo(x + w * 0.93, y + w * 0.3);
    body.lineTo(x + w * 0.35, y + w * 0.88);
    body.closeSubpath();
    p.drawPath(body);
    // This line across the shaft separates the sharpened tip from the rest.
    p.drawLine(QPointF(x + w * 0.12, y + w * 0.65), QPointF(x + w * 0.35, y + w * 0.88));
}

// ---- small pictures the chat's lists and the calendar draw themselves ----

// A check box: an outlined square, filled with the accent and ticked when
// checked, so either state shows on a light or a dark list.
QImage checkBox(const Palette &pal, bool checked)
{
    QImage image = canvas(14, 14);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(1.5, 1.5, 11, 11);
    if (checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(pal.accent);
        p.drawRoundedRect(box, 2, 2);
        p.setPen(pen(QColor(Qt::white), 1.6));
        // The tick is white rather than a palette colour, since the accent behind it is a strong
        // red in both skins.
        p.drawPolyline(QPolygonF({QPointF(4, 7.2), QPointF(6.2, 9.5), QPointF(10.2, 4.6)}));
    } else {
        p.setPen(pen(pal.ink, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 2, 2);
    }
    return image;
}

// A glyph alone on a clear ground, for pictures drawn inside list rows.
QImage mark(int w, int h, const Glyph &glyph, const QColor &ink)
{
    // One pixel is left free all round, so a 9 x 9 picture gives its glyph a 7 x 7 box. The ink is
    // passed directly, as these marks have no states.
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    glyph(p, QRectF(1, 1, w - 2, h - 2), ink);
    return image;
}

// The triangle keeps a fifth of the height free above and below: in a 9 pixel mark the tip lies at
// 2.4 and the base at 6.6.
void glyphArrowUp(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({QPointF(r.left(), r.bottom() - r.height() * 0.2), QPointF(r.center().x(), r.top() + r.height() * 0.2),
                             QPointF(r.right(), r.bottom() - r.height() * 0.2)}));
}

// The same triangle as glyphArrowUp turned over, so the two swap in place without a jump.
void glyphArrowDown(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({QPointF(r.left(), r.top() + r.height() * 0.2), QPointF(r.center().x(), r.bottom() - r.height() * 0.2),
                             QPointF(r.right(), r.top() + r.height() * 0.2)}));
}

// A calendar leaf: a frame with two rings and a row of days.
void glyphCalendar(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setPen(pen(c, 1.2));
    const qreal x = r.x(), y = r.y(), w = r.width();
    p.drawRoundedRect(QRectF(x + 0.6, y + w * 0.15, w - 1.2, w * 0.8), 1.5, 1.5);
    p.drawLine(QPointF(x + 0.6, y + w * 0.4), QPointF(x + w - 0.6, y + w * 0.4));
    // The rings start at the top of the box and end below the frame's upper edge at 0.15, so they
    // appear to pass through it.
    p.drawLine(QPointF(x + w * 0.3, y), QPointF(x + w * 0.3, y + w * 0.25));
    p.drawLine(QPointF(x + w * 0.7, y), QPointF(x + w * 0.7, y + w * 0.25));
    // A point drawn with a round-capped pen becomes a small dot as wide as the pen. The three
    // stand at 0.27, 0.50 and 0.73 of the width.
    for (int i = 0; i < 3; ++i)
        p.drawPoint(QPointF(x + w * (0.27 + 0.23 * i), y + w * 0.65));
}

// The loading animation: a ring of eight dots with one lit, turning. Qt
// reads GIF but cannot write it, so the file is written here. Each frame's
// pixel codes go out with a clear code before every pair, which keeps every
// code three bits wide: larger than compressed, but small at this size.
QByteArray loadingGif(const Palette &pal)
{
    constexpr int kSide = 32;
    constexpr int kFrames = 8;
    QByteArray gif("GIF89a");
    // GIF stores sizes with the low byte first: 32 goes out as 0x20, 0x00.
    const auto le16 = [&gif](int v) {
        gif.append(char(v & 0xff));
        gif.append(char((v >> 8) & 0xff));
    };
    le16(kSide);
    le16(kSide);
    // The high bit announces the table, and the low bits hold 1 for 2^(1+1) = 4 entries, so
    // exactly four colours must follow.
    gif.append(char(0x80 | 0x10 | 0x01)); // a global table of four colours
    gif.append(char(0));
    gif.append(char(0));
    // The position in this list is the pixel index used further down: 0 is the clear one, 1 an
    // unlit dot and 2 the lit dot. Index 3 only fills up the table.
    for (const QColor &c : {QColor(Qt::black), pal.inkDisabled, pal.accent, pal.ink}) {
        gif.append(char(c.red()));
        gif.append(char(c.green()));
        gif.append(char(c.blue()));
    }
    // The length is given because the block contains zero bytes, at which a plain string would
    // end: 3 + 11 + 5 = 19.
    gif.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19); // loop for ever

    for (int frame = 0; frame < kFrames; ++frame) {
        QImage image(kSide, kSide, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            // The painter lives in its own block so that it has finished before the pixels are
            // read.
            QPainter p(&image);
            p.setPen(Qt::NoPen);
            for (int i = 0; i < kFrames; ++i) {
                const double angle = 2 * M_PI * i / kFrames;
                // The lit dot is the one numbered like the frame. As y grows downwards, it moves
                // clockwise, one turn in eight frames of 0.1 s.
                p.setBrush(i == frame ? pal.accent : pal.inkDisabled);
                p.drawEllipse(QPointF(kSide / 2.0 + 11 * std::cos(angle), kSide / 2.0 + 11 * std::sin(angle)), 3, 3);
            }
        }
        // Index 0 is clear; the two dot colours are exact, no smoothing.
        gif.append("\x21\xf9\x04\x09\x0a\x00\x00\x00", 8); // restore to clear, 0.1 s, index 0 clear
        // Starts the frame's image block: its position (0, 0), its full size, and a flag byte of 0
        // for no colour table of its own and no interlacing.
        gif.append(char(0x2c));
        le16(0);
        le16(0);
        le16(kSide);
        le16(kSide);
        gif.append(char(0));
        gif.append(char(2)); // minimum code size: four colours

        QByteArray data;
        quint32 bits = 0;
        int count = 0;
        // Packs three-bit codes, lowest bits first, and writes a byte whenever eight are ready.
        // Codes 4, 1 and 2 give 4 + 8 + 128 = 140, so 0x8c goes out and one bit waits for the next
        // code.
        const auto code = [&](int c) {
            bits |= quint32(c) << count;
            count += 3;
            while (count >= 8) {
                data.append(char(bits & 0xff));
                bits >>= 8;
                count -= 8;
            }
        };
        // A clear empties the decoder's table, and the two pixels after it add one entry, code 6,
        // which still fits in three bits. Longer runs without a clear would make the decoder
        // expect wider codes.
        int inPair = 0;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                if (inPair == 0)
                    code(4); // clear
                const QRgb px = image.pixel(x, y);
                // The comparison with the accent must match exactly; a blended edge pixel would
                // fall to index 1. Anything less than half opaque becomes the clear index.
                code(qAlpha(px) < 128 ? 0 : (qRgb(qRed(px), qGreen(px), qBlue(px)) == pal.accent.rgb() ? 2 : 1));
                inPair = (inPair + 1) % 2;
            }
        }
        code(5); // end of information
        // The frame has 1024 pixel codes, 512 clears and one end code, 4611 bits in all, so three
        // bits remain and the last byte is padded with zeros.
        if (count > 0)
            data.append(char(bits & 0xff));
        // Pixel data goes out in blocks headed by a length byte, which can hold 255 at most: the
        // 577 bytes of a frame split into 255, 255 and 67.
        for (int i = 0; i < data.size(); i += 255) {
            const QByteArray block = data.mid(i, 255);
            gif.append(char(block.size()));
            gif.append(block);
        }
        // A block of length zero tells the reader that the frame's data is over.
        gif.append(char(0));
    }
    gif.append(char(0x3b));
    return gif;
}

} // namespace

int main(int argc, char **argv)
{
    // Drawing text needs the font system, which exists only once the application object does.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Wrong arguments return 2 and write nothing, while a failed picture or list returns 1 at the
    // end.
    if (args.size() != 3 || (args.at(1) != QLatin1String("black") && args.at(1) != QLatin1String("white"))) {
        std::fprintf(stderr, "usage: make_skin_pictures black|white <folder>\n");
        return 2;
    }
    const Palette pal = paletteFor(args.at(1) == QLatin1String("black"));
    // Made absolute here because the writer puts this path into the resource list.
    Writer out(QDir(args.at(2)).absolutePath());

    const QString side = QStringLiteral("img/1mainwindow/mainsidebar/");
    // The first field goes into the file name as spelled, capitals included, and resource paths
    // are compared with case.
    const SideEntry entries[] = {
        {"home", "首页", glyphHome},       {"selfstock", "自选", glyphStar},  {"hsstock", "个股", glyphCandles},
        {"Quotes", "行情", glyphLineChart}, {"hsbk", "板块", glyphBlocks},     {"hszx", "资讯", glyphNews},
        {"Data", "数据", glyphBars},       {"strategy", "策略", glyphTarget}, {"publicNumber", "公众号", glyphCode},
        {"LiveBroadcast", "直播", glyphLive},
    };
    // Ten pages in five states make fifty pictures, home_checked.png among them.
    for (const SideEntry &e : entries)
        for (const StateName &s : kPageStates)
            out.save(side + QStringLiteral("%1_%2.png").arg(QLatin1String(e.name), QLatin1String(s.suffix)),
                     pageButton(pal, e, s.state));
    out.save(side + QStringLiteral("logo.png"), logo(pal));
    out.save(side + QStringLiteral("public-num-web.png"), publicNumber(pal));

    const QString title = QStringLiteral("img/1mainwindow/maintitlebar/");
    out.save(title + QStringLiteral("head.png"), head(pal));
    // One row describes a button: name, picture size in pixels, glyph, and whether it lights up
    // like a close button.
    struct Small
    {
        const char *name;
        int w, h;
        Glyph glyph;
        bool closeStyle;
    };
    const Small smalls[] = {
        {"backtrack", 28, 28, glyphBack, false}, {"minimise", 34, 30, glyphMinimise, false},
        {"maximise", 34, 30, glyphMaximise, false}, {"restore", 34, 30, glyphRestore, false},
        {"close", 34, 30, glyphClose, true},
    };
    for (const Small &b : smalls)
        for (const StateName &s : kButtonStates)
            out.save(title + QStringLiteral("%1_%2.png").arg(QLatin1String(b.name), QLatin1String(s.suffix)),
                     smallButton(b.w, b.h, pal, s.state, b.glyph, b.closeStyle));
    // Both bells are written for every state, so the program can switch the dot on or off without
    // losing the hover or pressed look.
    for (const StateName &s : kButtonStates) {
        const QString suffix = QLatin1String(s.suffix);
        out.save(title + QStringLiteral("bell_%1.png").arg(suffix), bell(pal, s.state, false));
        out.save(title + QStringLiteral("bell_flag_%1.png").arg(suffix), bell(pal, s.state, true));
        out.save(title + QStringLiteral("mini_%1.png").arg(suffix), mini(pal, s.state));
    }

    out.save(title + QStringLiteral("customerservice.png"), customerService(pal, shippedServiceTel()));

    const QString status = QStringLiteral("img/1mainwindow/mainstatusbar/");
    for (const StateName &s : kButtonStates)
        out.save(status + QStringLiteral("more_%1.png").arg(QLatin1String(s.suffix)),
                 smallButton(18, 18, pal, s.state, glyphMore));
    // These three dots have fixed colours, so a link state looks the same in either skin; only the
    // lost link is crossed out.
    out.save(status + QStringLiteral("online_connected.png"), online(pal, QColor(0x2f, 0xb3, 0x6a), false));
    out.save(status + QStringLiteral("online_disconnected.png"), online(pal, QColor(0xd9, 0x3a, 0x30), true));
    out.save(status + QStringLiteral("online_unknown.png"), online(pal, QColor(0x8a, 0x8d, 0x95), false));

    // The chat window's buttons, at the sizes the window gives them.
    const QString chat = QStringLiteral("clientImQss/img/chatbuttons/");
    const Small chatButtons[] = {
        {"history", 18, 18, glyphClock, false},    {"pictures", 18, 18, glyphPicture, false},
        {"edit", 14, 14, glyphPencil, false},      {"emoji", 18, 18, glyphSmiley, false},
        {"picture", 20, 18, glyphPicture, false},  {"voice", 15, 20, glyphMicrophone, false},
        {"question", 18, 18, glyphQuestion, false}, {"search", 16, 16, glyphMagnifier, false},
        {"panelclose", 12, 12, glyphClose, false},
    };
    // The glyph share is raised to 0.85 because these buttons are small: at the default half, an
    // 18 pixel button would leave its glyph only 9 pixels.
    for (const Small &b : chatButtons)
        for (const StateName &s : kButtonStates)
            out.save(chat + QStringLiteral("%1_%2.png").arg(QLatin1String(b.name), QLatin1String(s.suffix)),
                     smallButton(b.w, b.h, pal, s.state, b.glyph, false, 0.85));

    // Check boxes of the contact and label lists, the remove mark of a chosen
    // customer, the diagnosis tree's arrows and the calendar's button.
    const QString pages = QStringLiteral("img/pages/");
    out.save(pages + QStringLiteral("checked.png"), checkBox(pal, true));
    out.save(pages + QStringLiteral("uchecked.png"), checkBox(pal, false));
    // The same cross twice, in the resting ink and in the accent, so that hovering changes nothing
    // but its colour.
    out.save(pages + QStringLiteral("close-user.png"), mark(10, 10, glyphClose, pal.ink));
    out.save(pages + QStringLiteral("close-user-hover.png"), mark(10, 10, glyphClose, pal.accent));
    out.save(pages + QStringLiteral("arrowTop.png"), mark(9, 9, glyphArrowUp, pal.ink));
    out.save(pages + QStringLiteral("arrowBottom.png"), mark(9, 9, glyphArrowDown, pal.ink));
    // The animation is already encoded, so it skips save and goes straight to saveBytes, which
    // still lists it and records a failure.
    out.saveBytes(QStringLiteral("img/0controls/tips/loading.gif"), loadingGif(pal));
    // The face-input window's head before a customer's own is known.
    out.save(QStringLiteral("img/test.jpg"), head(pal).convertToFormat(QImage::Format_RGB32));
    // The chat history's window icon.
    out.save(QStringLiteral("clientImQss/img/history/logo_new.ico"), logo(pal));
    const QString info = QStringLiteral("img/infopage/");
    out.save(info + QStringLiteral("menu_down.png"), mark(9, 9, glyphArrowDown, pal.ink));
    out.save(info + QStringLiteral("titleicon.png"), mark(14, 14, glyphCalendar, pal.ink));

    // The results of the single saves were not looked at; finish reports any failure among them,
    // so a build step can rely on the exit code.
    return out.finish() ? 0 : 1;
}
