#pragma once

#include "basewidget.h"
#include "records/innercustomer.h"
#include "vornim_global.h"

#include <QVector>

class QLabel;

namespace Imx {

class CustomHeadView;

// The chosen customers of a page: a caption with their count over the strip
// of cards. The chosen uids live in the strip's model only.
class VORNIM_EXPORT CustomTableWidget : public BaseWidget
{
    Q_OBJECT

public:
    explicit CustomTableWidget(QWidget *parent = nullptr, const QString &name = QString());

    void addItems(const QVector<InnerCustomer> &customers);
    void removeItems(const QVector<InnerCustomer> &customers);
    void clearItems();
    QVector<quint64> getUids() const;
    void setTipHidden(bool hide);

    CustomHeadView *headView() const { return m_view; }
    QLabel *caption() const { return m_caption; }

    void afterActive() override;
    void afterDeactive() override;

signals:
    void signalRemoveUid(quint64 uid);
    void signalEmpty();

public slots:
    void slotsClickClose(quint64 uid);

private:
    void createWg();
    void showCount();

    CustomHeadView *m_view = nullptr;
    QLabel *m_caption = nullptr;
    bool m_captionHidden = false;
};

} // namespace Imx
