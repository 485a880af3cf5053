#pragma once

#include "vornim_global.h"

#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QPoint>
#include <QStyledItemDelegate>

#include <functional>

class OutsidePictureLoader;
class QPainter;
namespace OutsidePicture {
struct Picture;
}

// Paints the history rows: a search result with the keyword in blue (text
// mode) or a day header over a four-column picture grid (image mode). In
// image mode a left press is resolved against the picture cells at the next
// paint of the list, and only then.
class VORNIM_EXPORT HistoryChatRecordDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using ClickCallback = std::function<void(qint64 svrmsgid, uint msgtime)>;

    static constexpr int kTextRowHeight = 64;
    static constexpr int kDayHeaderHeight = 23;
    static constexpr int kCellHeight = 65;
    static constexpr int kColumns = 4;

    // `view` must offer a `keyword` property read (HistoryChatRecordView).
    HistoryChatRecordDelegate(int mode, ClickCallback onClick, QWidget *view, QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    QString currentImagePath() const { return m_currentImagePath; }

    // Called by the list after each paint of its viewport: a press that found
    // no picture by then lapses.
    void paintFinished();
    // The gallery's pictures are read on the worker pool when it runs: a
    // cell says its picture is coming until it does. The reads asked for
    // that have not come yet.
    int picturesOnTheirWay() const;

public slots:
    void clearImageCache();

public:

    static void drawColoredText(QPainter *painter, const QString &text, const QRect &rect, const QColor &color);
    static void drawKeywordLine(QPainter *painter, const QRect &rect, const QString &line, const QString &keyword);

private:
    void paintTextRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintDayRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintMissingPicture(QPainter *painter, const QRect &cell) const;
    // A gallery cell's picture; one above the pixel limits says so instead.
    static QPixmap galleryPicture(const OutsidePicture::Picture &picture, const QSize &cell);
    void paintWaitingPicture(QPainter *painter, const QRect &cell) const;
    // A cell without its picture, saying why.
    void paintPictureNote(QPainter *painter, const QRect &cell, const QString &note) const;
    void pictureRead(const QString &path, const QSize &bound, const OutsidePicture::Picture &picture);
    QString keyword() const;

    int m_mode;
    QWidget *m_view;
    mutable QString m_currentImagePath;
    QFont m_contentFont;
    mutable bool m_clickPending = false;
    QPoint m_pressPos{-1, -1};
    mutable QHash<qint64, QPixmap> m_imageCache;
    OutsidePictureLoader *m_loader = nullptr;
    // The cells waiting for a picture being read, with their size.
    struct WaitingCell
    {
        QString path;
        QSize cell;
    };
    mutable QHash<qint64, WaitingCell> m_waiting;
    ClickCallback m_onClick;
};
