#pragma once

#include "vornbasecontrol_global.h"

#include <QAbstractListModel>
#include <QImage>
#include <QMap>
#include <QSize>

class PdfParsingEx;

// One row per page of a PDF document. Only the rows of the loaded window
// carry an image (Qt::UserRole), once the renderer has drawn it; every row
// reports the size of page 0 (Qt::UserRole + 1), so the view lays itself
// out without rendering; a row of the loaded window whose page could not be
// drawn says so (Qt::UserRole + 2). A row whose page arrives emits
// dataChanged. The document is opened on the drawing thread: until opened
// tells its page count the model has no rows.
class VORNBASECONTROL_EXPORT PdfListModelEx : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit PdfListModelEx(QObject *parent = nullptr);

    void open(const QString &path);
    void clear();
    // Asks for rows first .. first + count - 1 (those already drawn are
    // kept) and drops the images of every other row. A row whose page was
    // refused is asked for again only when it comes back into the window,
    // which draws a page refused for its time once more (a page refused for
    // its time twice only when the document is opened again).
    void loadRange(int first, int count);
    QSize pageSize() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

signals:
    // The rows of the document opened last are there (none when it cannot
    // be shown).
    void opened(int pageCount);

private:
    void parserOpened(int pageCount);
    void fillWindow(int first, int count);
    void pageReady(int n, const QImage &image);

    PdfParsingEx *m_parser;
    int m_rowCount = 0;
    int m_windowFirst = 0;
    int m_windowLast = 0; // one past the window's last row
    // The rows of the window whose page has arrived (a null image: refused).
    QMap<int, QImage> m_window;
};
