#pragma once

#include "vornbasecontrol_global.h"

#include <QImage>
#include <QMap>
#include <QObject>
#include <QSize>
#include <QString>

struct fz_context;
struct fz_document;

// Renders the pages of one PDF file into RGBA images at a fixed zoom and keeps
// the page rendered last. GUI thread only: the MuPDF context is this object's
// alone and has no locks.
class VORNBASECONTROL_EXPORT PdfParsingEx : public QObject
{
    Q_OBJECT
public:
    explicit PdfParsingEx(QObject *parent = nullptr);
    ~PdfParsingEx() override;

    void open(const QString &path);
    void close();

    // A null image for a page out of range, when nothing is open, or when
    // the page cannot be rendered (which also closes the document).
    QImage getPage(int n);

    int pageCount() const { return m_pageCount; }
    QSize pageSize() const { return m_pageSize; }

private:
    void initPdf();
    void releaseDocument();

    QMap<int, QImage> m_pageCache;
    QSize m_pageSize;
    int m_pageCount = 0;
    float m_zoom = 1.5f;
    float m_rotation = 0.0f;
    fz_context *m_ctx = nullptr;
    fz_document *m_doc = nullptr;
    QString m_filePath;
};
