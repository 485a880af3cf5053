#include "emoji/impaintpixmap.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr auto kPictureInset = 2;

QString &emojiFolderOverride()
{
    static QString folder;
    return folder;
}

} // namespace

IMPaintPixmap::IMPaintPixmap(EmojiSelectCallback callback, QWidget *parent)
    : QFrame(parent)
    , m_callback(std::move(callback))
{
    setMouseTracking(true);
    setObjectName(QStringLiteral("IMPaintPixmap"));
}

IMPaintPixmap::~IMPaintPixmap() = default;

QString IMPaintPixmap::emojiFolder()
{
    if (!emojiFolderOverride().isEmpty())
        return emojiFolderOverride();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/cfg/emoji");
}

void IMPaintPixmap::setEmojiFolder(const QString &folder)
{
    emojiFolderOverride() = folder;
}

void IMPaintPixmap::initPixmapList()
{
    const QString folder = emojiFolder();
    QDir dir(folder);
    if (!dir.exists()) {
        qDebug() << "path not exist" << folder;
        return;
    }

    // Listed by name, so that of two files with one base name the later name
    // wins on every machine.
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &file : files) {
        EmojiItem item;
        item.code = file.fileName().section(QLatin1Char('.'), 0, 0);
        item.path = file.absoluteFilePath();
        item.pixmap = QPixmap(item.path);
        m_emojiMap.insert(item.code, item);
    }

    m_gridList = m_emojiMap.values();
    // All pictures lie in one folder: their paths sort as their names do.
    std::sort(m_gridList.begin(), m_gridList.end(),
              [](const EmojiItem &a, const EmojiItem &b) { return a.path < b.path; });

    const int rows = (m_gridList.size() + kColumns - 1) / kColumns;
    emit signalMiniHeightChanged(rows * kRowHeight);
}

QRect IMPaintPixmap::cellRect(int index) const
{
    const double cellWidth = width() / double(kColumns);
    const int row = index / kColumns;
    const int column = index % kColumns;
    const int x = static_cast<int>(std::trunc(cellWidth * column));
    return QRect(x, row * kRowHeight, static_cast<int>(std::trunc(cellWidth)), kRowHeight);
}

int IMPaintPixmap::cellAt(const QPoint &pos) const
{
    for (int i = 0; i < m_gridList.size(); ++i) {
        if (cellRect(i).contains(pos))
            return i;
    }
    return -1;
}

void IMPaintPixmap::mousePressEvent(QMouseEvent *event)
{
    m_lastPos = event->pos();
    update();
    const int index = cellAt(m_lastPos);
    if (index < 0 || !m_callback)
        return;
    // The callback may hide or even delete the picker: take copies first and
    // touch nothing of this object afterwards.
    const QString path = m_gridList.at(index).path;
    const QString code = m_gridList.at(index).code;
    const EmojiSelectCallback callback = m_callback;
    callback(path, code);
}

void IMPaintPixmap::mouseMoveEvent(QMouseEvent *event)
{
    m_lastPos = event->pos();
    update();
    QFrame::mouseMoveEvent(event);
}

void IMPaintPixmap::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (m_gridList.isEmpty())
        return;
    QPainter painter(this);
    for (int i = 0; i < m_gridList.size(); ++i) {
        const QPixmap &pixmap = m_gridList.at(i).pixmap;
        if (pixmap.isNull())
            continue;
        const QRect target =
            cellRect(i).adjusted(kPictureInset, kPictureInset, -kPictureInset, -kPictureInset);
        painter.drawPixmap(target, pixmap);
    }
}
