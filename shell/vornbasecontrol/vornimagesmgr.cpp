#include "vornimagesmgr.h"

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
    QPixmap pixmap;
    if (!pixmap.load(path))
        return QPixmap();
    m_pixmaps.insert(path, pixmap);
    return pixmap;
}

void VornImagesMgr::unint()
{
    m_pixmaps = QMap<QString, QPixmap>();
}
