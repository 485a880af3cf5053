#pragma once

#include "vornbasecontrol_global.h"

#include <QMap>
#include <QPixmap>
#include <QString>

// Decoded pixmaps by the exact path text they were asked for. GUI thread only.
class VORNBASECONTROL_EXPORT VornImagesMgr
{
public:
    static VornImagesMgr *instance();

    VornImagesMgr(const VornImagesMgr &other);
    VornImagesMgr &operator=(const VornImagesMgr &other);

    void init();
    QPixmap getPixmap(const QString &path);
    void unint();

    int count() const { return m_pixmaps.size(); }

private:
    VornImagesMgr();

    QMap<QString, QPixmap> m_pixmaps;
};
