#pragma once

#include "vornbasecontrol_global.h"

#include <QAbstractListModel>
#include <QImage>
#include <QMap>
#include <QSize>

class PdfParsingEx;

// One row per page of a PDF document. Only the rows of the loaded window
// carry an image (Qt::UserRole); every row reports the size of page 0
// (Qt::UserRole + 1), so the view lays itself out without rendering; a row
// of the loaded window whose page could not be drawn says so
// (Qt::UserRole + 2).
class VORNBASECONTROL_EXPORT PdfListModelEx : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit PdfListModelEx(QObject *parent = nullptr);

    void open(const QString &path);
    void clear();
    // Renders rows first .. first + count - 1 (those already loaded are
    // kept) and drops the images of every other row.
    void loadRange(int first, int count);
    QSize pageSize() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    void fillWindow(int first, int count);

    PdfParsingEx *m_parser;
    int m_rowCount = 0;
    QMap<int, QImage> m_window;
};
