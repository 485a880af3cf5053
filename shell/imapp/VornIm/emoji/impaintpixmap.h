#pragma once

#include "vornim_global.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

// One emoji picture: its code is the file's base name, the hexadecimal text
// of the emoji's UTF-8 bytes. A file that is no picture keeps an empty pixmap
// and still takes a cell.
struct VORNIM_EXPORT EmojiItem
{
    QString code;
    QString path;
    QPixmap pixmap;
};

using EmojiSelectCallback = std::function<void(const QString &path, const QString &code)>;

// The emoji grid: twelve columns of 32-pixel rows, loaded once from the
// program's emoji folder. GUI thread only.
class VORNIM_EXPORT IMPaintPixmap : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kColumns = 12;
    static constexpr int kRowHeight = 32;

    explicit IMPaintPixmap(EmojiSelectCallback callback, QWidget *parent = nullptr);
    ~IMPaintPixmap() override;

    void initPixmapList();
    QHash<QString, EmojiItem> getEmojiMap() const { return m_emojiMap; }

    // The folder the pictures are read from: the application directory's
    // "cfg/emoji" unless a test points it elsewhere (an empty path restores it).
    static QString emojiFolder();
    static void setEmojiFolder(const QString &folder);

signals:
    void signalMiniHeightChanged(int height);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Painting and hit testing share this geometry, so a click lands on the
    // cell the user sees.
    QRect cellRect(int index) const;
    int cellAt(const QPoint &pos) const;

    QHash<QString, EmojiItem> m_emojiMap;
    QList<EmojiItem> m_gridList;
    QPoint m_lastPos{-1, -1};
    EmojiSelectCallback m_callback;
};
