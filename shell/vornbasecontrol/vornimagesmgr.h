#pragma once

#include "vornbasecontrol_global.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>

class OutsidePictureLoader;
class QWidget;
namespace OutsidePicture {
struct Picture;
}

// Decoded pixmaps by the exact path text they were asked for. GUI thread only.
//
// A file is read on the process's worker pool (OutsidePictureLoader): the
// first ask of a path returns a null pixmap, which every caller draws as a
// head not there, and pixmapReady follows once the picture (or its refusal)
// has come; what shows the path then asks again. The program's own pictures
// (":/…", "qrc:…") and every path while the pool has no workers are read at
// once.
class VORNBASECONTROL_EXPORT VornImagesMgr : public QObject
{
    Q_OBJECT

public:
    static VornImagesMgr *instance();

    void init();
    QPixmap getPixmap(const QString &path);
    // Drops every pixmap and every remembered failure; reads on their way
    // are dropped too, and the paths they were for announced by pixmapReady
    // so that what waits for them asks again.
    void unint();

    // For the views that draw pixmaps from here while they paint: has
    // widget (an item view's viewport when it is one) updated whenever a
    // picture comes. Connects once per widget however often it is called.
    void repaintWhenReady(const QWidget *widget);

    int count() const { return m_pixmaps.size(); }
    // Reads asked for whose results have not come yet.
    int pendingCount() const { return m_asked.size(); }

signals:
    // The picture at path has been read (or refused); getPixmap(path) now
    // answers from the cache.
    void pixmapReady(const QString &path);

private:
    // What a file was when it was asked for: a failure is remembered for
    // that state of the file only.
    struct FileState
    {
        bool exists = false;
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const FileState &other) const
        {
            return exists == other.exists && size == other.size && modified == other.modified;
        }
    };
    static FileState stateOf(const QString &path);

    VornImagesMgr();
    OutsidePictureLoader *loader();
    void pictureRead(const QString &path, const OutsidePicture::Picture &picture);
    QPixmap remember(const QString &path, const QImage &image, const FileState &state);

    QMap<QString, QPixmap> m_pixmaps;
    QHash<QString, FileState> m_failed;
    QHash<QString, FileState> m_asked;
    QPointer<OutsidePictureLoader> m_loader;
    QSet<const QWidget *> m_repainted;
};
