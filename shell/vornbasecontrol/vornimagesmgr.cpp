#include "vornimagesmgr.h"

#include "outsidepicture.h"
#include "outsidepictureloader.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QWidget>

namespace {

// Everything drawn from this cache is an icon or a head of at most 60 px;
// a larger picture is kept at this size, not at its own.
constexpr int kMaxCachedSide = 256;

bool isOwnResource(const QString &path)
{
    return path.startsWith(QLatin1Char(':')) || path.startsWith(QLatin1String("qrc:"));
}

} // namespace

VornImagesMgr *VornImagesMgr::instance()
{
    static VornImagesMgr cache;
    return &cache;
}

VornImagesMgr::VornImagesMgr() = default;

void VornImagesMgr::init()
{
}

VornImagesMgr::FileState VornImagesMgr::stateOf(const QString &path)
{
    const QFileInfo info(path);
    FileState state;
    state.exists = info.exists();
    if (state.exists) {
        state.size = info.size();
        state.modified = info.lastModified();
    }
    return state;
}

OutsidePictureLoader *VornImagesMgr::loader()
{
    // The loader belongs to the application, not to this cache, which
    // outlives it: reads still on their way when the application goes
    // report nothing.
    if (!m_loader && QCoreApplication::instance()) {
        m_loader = new OutsidePictureLoader(QCoreApplication::instance());
        connect(m_loader, &OutsidePictureLoader::pictureRead, this,
                [this](const QString &path, const QSize &, const OutsidePicture::Picture &picture) {
                    pictureRead(path, picture);
                });
    }
    return m_loader;
}

QPixmap VornImagesMgr::getPixmap(const QString &path)
{
    const auto it = m_pixmaps.constFind(path);
    if (it != m_pixmaps.constEnd())
        return it.value();
    if (path.isEmpty())
        return QPixmap();
    const QSize bound(kMaxCachedSide, kMaxCachedSide);
    if (isOwnResource(path))
        return remember(path, OutsidePicture::readImage(path, bound), FileState());
    if (m_asked.contains(path))
        return QPixmap();
    // A failure is not remembered for good: a head icon is asked for while
    // it is still being downloaded, and read again once its file is whole.
    // Until the file changes, each paint is answered at once.
    const FileState state = stateOf(path);
    const auto failed = m_failed.constFind(path);
    if (failed != m_failed.constEnd() && failed.value() == state)
        return QPixmap();
    m_failed.remove(path);
    // Read through OutsidePicture, not QPixmap::load: that would answer from
    // Qt's own pixmap cache, so a file changed on disk would not be read
    // again. Head icons come from servers: they are read within the picture
    // limits, and on a worker, so that one dear to read never holds a list
    // that paints.
    OutsidePictureLoader *reader = loader();
    if (!reader)
        return remember(path, OutsidePicture::readImage(path, bound), state);
    m_asked.insert(path, state);
    if (const auto now = reader->request(path, bound)) {
        m_asked.remove(path);
        return remember(path, now->image, state);
    }
    return QPixmap();
}

QPixmap VornImagesMgr::remember(const QString &path, const QImage &image, const FileState &state)
{
    if (image.isNull()) {
        if (!isOwnResource(path))
            m_failed.insert(path, state);
        return QPixmap();
    }
    const QPixmap pixmap = QPixmap::fromImage(image, Qt::AutoColor);
    m_pixmaps.insert(path, pixmap);
    return pixmap;
}

void VornImagesMgr::pictureRead(const QString &path, const OutsidePicture::Picture &picture)
{
    const auto asked = m_asked.constFind(path);
    if (asked == m_asked.constEnd())
        return;
    const FileState state = asked.value();
    m_asked.erase(asked);
    // A picture above the limits has nothing to draw: its place stays as
    // for a head not there.
    remember(path, picture.image, state);
    emit pixmapReady(path);
}

void VornImagesMgr::repaintWhenReady(const QWidget *widget)
{
    if (!widget || m_repainted.contains(widget))
        return;
    m_repainted.insert(widget);
    QWidget *target = const_cast<QWidget *>(widget);
    if (auto *view = qobject_cast<QAbstractItemView *>(target))
        target = view->viewport();
    connect(this, &VornImagesMgr::pixmapReady, target, [target] { target->update(); });
    connect(widget, &QObject::destroyed, this, [this, widget] { m_repainted.remove(widget); });
}

void VornImagesMgr::unint()
{
    delete m_loader;
    const QList<QString> waiting = m_asked.keys();
    m_pixmaps = QMap<QString, QPixmap>();
    m_failed.clear();
    m_asked.clear();
    for (const QString &path : waiting)
        emit pixmapReady(path);
}
