#include "vornimagesmgr.h"

#include "outsidepicture.h"

#include <QImage>

namespace {

// Everything drawn from this cache is an icon or a head of at most 60 px;
// a larger picture is kept at this size, not at its own.
constexpr int kMaxCachedSide = 256;

} // namespace

VornImagesMgr *VornImagesMgr::instance()
{
    static VornImagesMgr cache;
    return &cache;
}

VornImagesMgr::VornImagesMgr() = default;
VornImagesMgr::VornImagesMgr(const VornImagesMgr &other) = default;
VornImagesMgr &VornImagesMgr::operator=(const VornImagesMgr &other) = default;

void VornImagesMgr::init()
{
}

QPixmap VornImagesMgr::getPixmap(const QString &path)
{
    const auto it = m_pixmaps.constFind(path);
    if (it != m_pixmaps.constEnd())
        return it.value();
    // Read through QImage: QPixmap::load would answer from Qt's own pixmap
    // cache, so a file changed on disk would not be read again. Head icons
    // come from servers: they are read within the picture limits.
    const QImage image = OutsidePicture::readImage(path, QSize(kMaxCachedSide, kMaxCachedSide));
    if (image.isNull())
        return QPixmap();
    const QPixmap pixmap = QPixmap::fromImage(image, Qt::AutoColor);
    m_pixmaps.insert(path, pixmap);
    return pixmap;
}

void VornImagesMgr::unint()
{
    m_pixmaps = QMap<QString, QPixmap>();
}
