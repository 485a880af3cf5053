#pragma once

#include "vornim_global.h"

#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

class OutsidePictureLoader;
namespace OutsidePicture {
struct Picture;
}

// The picture behind the image viewer window: the file, its folder's other
// pictures, the turn and the zoom. Never shown itself; it parents the file
// dialog and the notice boxes. GUI thread only.
//
// The file is read on the program's worker pool when it runs, so that a
// picture a peer sent never holds the window: a step then returns 0 at once
// (the step is on its way, waiting() is true) and stepDone reports its
// result when the picture comes; steps asked meanwhile are done, in order,
// on the picture that comes. Without running workers the file is read at
// once and the result returned. What comes for a viewer gone, closed or
// showing another file is dropped.
//
// The int results are 0 when done and -1 when not.
class VORNIM_EXPORT QImageViewer : public QWidget
{
    Q_OBJECT

public:
    // Enlarging stops once the longer side of the picture reaches this.
    static constexpr int kMaxZoomSide = 16384;
    // A picture is read at most this large on its longer side (16 MiB
    // decoded): the window opens at 640 x 480, and a larger picture read
    // whole would cost its full decoded size on every turn and zoom step.
    static constexpr int kMaxReadSide = 2048;
    // What a picture above the pixel limits shows instead.
    static constexpr int kPlaceholderWidth = 320;
    static constexpr int kPlaceholderHeight = 240;

    explicit QImageViewer(QWidget *parent = nullptr);
    ~QImageViewer() override;

    int openFile(const QString &caption, const QString &folder, const QString &filter,
                 const QString &path);
    // scale is in tenths: 10 keeps the size, 12 enlarges, 8 reduces.
    int showImage(const QString &path, int angle, int scale);
    int turnLeft();
    int turnRight();
    int enlarge();
    int lessen();
    int showPrevious();
    int showNext();
    int delImageFile();
    int closeFile();
    int getFileCurIndex();
    // A read of the file is on its way; the pixmap is the one shown before.
    bool waiting() const { return !m_steps.isEmpty(); }
    // Forgets the steps on their way (the window was closed): what comes
    // for them is dropped. What is shown stays.
    void dropWaiting();
    // Reads asked of the pool whose results have not come, dropped or not.
    int readsOnTheirWay() const;

signals:
    // The steps that were on their way are done, with the result their
    // last would have returned; opened: they began with a file newly
    // opened (openFile, showNext, showPrevious).
    void stepDone(int result, bool opened);

public:

    QString filePath() const { return m_filePath; }
    QString folderPath() const { return m_folderPath; }
    QList<QFileInfo> folderFiles() const { return m_folderFiles; }
    int currentIndex() const { return m_curIndex; }
    int angle() const { return m_angle; }
    // The display size before turning; 0 x 0 until a picture is shown.
    int imageWidth() const { return m_width; }
    int imageHeight() const { return m_height; }
    QImage image() const { return m_image; }
    QPixmap pixmap() const { return m_pixmap; }

private:
    struct Step
    {
        int angle;
        int scale;
    };
    void listFolder();
    // The picture read for the file, scaled and turned for each step asked.
    int doSteps(const OutsidePicture::Picture &picture);
    // shown: the step whose pixmap is shown (the others give their size).
    void doStep(int angle, int scale, bool shown);
    void pictureRead(const QString &path, const QSize &bound, const OutsidePicture::Picture &picture);
    int showFolderFile(int index);
    void showNotice(const char *text);

    QString m_filePath;
    QString m_folderPath;
    QList<QFileInfo> m_folderFiles;
    int m_curIndex = -1;
    int m_angle = 0;
    int m_width = 0;
    int m_height = 0;
    QFileInfo m_fileInfo;
    QImage m_image;
    QPixmap m_pixmap;
    // The current file was deleted: m_curIndex names the entry that took its
    // place, which is the next one forward.
    bool m_currentRemoved = false;
    OutsidePictureLoader *m_loader = nullptr;
    // The file whose read is on its way, and the steps waiting for it.
    QString m_wantedPath;
    QList<Step> m_steps;
    // The next steps begin with a file newly opened.
    bool m_opening = false;
};
