/*
 * Couples a wrapping icon view with the delegate that draws and hit-tests its cards. The view owns
 * its model and forwards list changes to it, while a click on a close button only travels outwards
 * as a signal. Besides the cards, the view tracks the visible rows and at most one open request
 * for their heads.
 */
#pragma once

#include "records/innercustomer.h"
#include "vornim_global.h"

#include <QListView>
#include <QPoint>
#include <QStyledItemDelegate>

namespace Imx {

class CustomHeadModel;
class CustomHeadView;

// One 250 x 60 card: disc head, name and a close button that acts on release.
class VORNIM_EXPORT CustomHeadDelegates : public QStyledItemDelegate
{
    Q_OBJECT

public:
    CustomHeadDelegates(CustomHeadView *view, QObject *parent);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    static QRect closeArea(const QRect &card);

signals:
    void click(quint64 uid);

private:
    CustomHeadView *m_view = nullptr;
    // Last mouse position editorEvent saw, in the same viewport coordinates as the card rects;
    // paint picks the hover picture by it.
    QPoint m_lastPos;
};

// The strip of chosen customers' cards, flowing left to right and wrapping.
class VORNIM_EXPORT CustomHeadView : public QListView
{
    Q_OBJECT

public:
    explicit CustomHeadView(QWidget *parent = nullptr);
    ~CustomHeadView() override;

    void addItems(const QVector<InnerCustomer> &customers);
    void removeItems(const QVector<InnerCustomer> &customers);
    void removeUid(quint64 uid);
    void clearItems();
    const QVector<quint64> &getUids() const;
    // Unlike clearItems, this also cancels the open head request and zeroes the row range.
    virtual void resetData();

    CustomHeadModel *headModel() const { return m_model; }
    int headReqId() const { return m_headReqId; }
    int firstRow() const { return m_first; }
    int rowCountInView() const { return m_count; }

signals:
    void signalClick(quint64 uid);

public slots:
    void slotCurrentRangeChanged();

private:
    void requestHeadFiles(const QVector<QString> &urls);
    void onHeadFilesLoaded(unsigned int id);
    void cancelHeads();

    CustomHeadModel *m_model = nullptr;
    // The request's unsigned id kept as an int, or -1 when none is open.
    int m_headReqId = -1;
    // With rows 4 to 9 on screen, m_first is 4 and m_count is 6.
    int m_first = 0;
    int m_count = 0;
};

} // namespace Imx
