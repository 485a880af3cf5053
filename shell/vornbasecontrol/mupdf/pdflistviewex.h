#pragma once

#include "vornbasecontrol_global.h"

#include <QListView>

class PdfListModelEx;
class PdfListDelegateEx;

// Pages of a PDF document one under the other, scrolled by pixels; only the
// pages around the scroll position are rendered. The list is empty from open
// until opened tells the document's page count.
class VORNBASECONTROL_EXPORT PdfListViewEx : public QListView
{
    Q_OBJECT
public:
    explicit PdfListViewEx(QWidget *parent = nullptr);

    void open(const QString &path);
    void clear();

    void closeEvent(QCloseEvent *event) override;

signals:
    void opened(int pageCount);

public slots:
    void slotCurrentRangeChanged();

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    PdfListModelEx *m_model;
    PdfListDelegateEx *m_delegate;
    int m_firstLoaded = -1;
};
