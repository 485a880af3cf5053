/*
 * Turns a file on disk into the pixmap to show, and walks through the other pictures of its
 * folder. Each turn, zoom or open becomes a step queued by showImage, which asks the loader for
 * the file again. The picture comes back either at once or later through pictureRead, and both
 * ways end in doSteps, which works off the queue. The turn is passed as an absolute angle, while
 * the zoom builds up in m_width and m_height from step to step.
 */
#include "imageviewer/qimageviewer.h"

#include "custommsgbox.h"
#include "outsidepicture.h"
#include "outsidepictureloader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSet>
#include <QTransform>

#include <algorithm>

namespace {

constexpr auto kNaturalScale = 10;
constexpr auto kEnlargeScale = 12;
constexpr auto kLessenScale = 8;

// Compared as written: "JPG" is not among them.
const QSet<QString> &pictureSuffixes()
{
    static const QSet<QString> suffixes{QStringLiteral("jpg"), QStringLiteral("bmp"),
                                        QStringLiteral("png"), QStringLiteral("gif"),
                                        QStringLiteral("jpeg")};
    return suffixes;
}

} // namespace

QImageViewer::QImageViewer(QWidget *parent)
    : QWidget(parent)
    , m_loader(new OutsidePictureLoader(this))
{
    connect(m_loader, &OutsidePictureLoader::pictureRead, this, &QImageViewer::pictureRead);
}

QImageViewer::~QImageViewer() = default;

int QImageViewer::openFile(const QString &caption, const QString &folder, const QString &filter,
                           const QString &path)
{
    closeFile();
    QString chosen = path;
    if (chosen.isEmpty())
        chosen = QFileDialog::getOpenFileName(this, caption, folder, filter);
    if (chosen.isEmpty())
        return -1;
    m_filePath = chosen;
    // Has to come before showImage, which may finish at once and then looks the file up in this
    // list.
    listFolder();
    // Set after closeFile, which clears it through dropWaiting.
    m_opening = true;
    return showImage(m_filePath, 0, kNaturalScale);
}

int QImageViewer::showImage(const QString &path, int angle, int scale)
{
    if (path.isEmpty())
        return -1;
    m_fileInfo = QFileInfo(path);

    // Every step starts again from the file as it is on disk now.
    if (path != m_wantedPath) {
        m_steps.clear();
        m_wantedPath = path;
    }
    // Two turns to the right asked during one read queue {1, 10} and {2, 10}; both are worked off
    // on the one picture that comes.
    m_steps.append(Step{angle, scale});
    if (const auto now = m_loader->request(path, QSize(kMaxReadSide, kMaxReadSide)))
        return doSteps(*now);
    return 0;
}

void QImageViewer::pictureRead(const QString &path, const QSize &bound, const OutsidePicture::Picture &picture)
{
    if (m_steps.isEmpty() || path != m_wantedPath || bound != QSize(kMaxReadSide, kMaxReadSide))
        return;
    // doSteps clears the flag, so it is read first.
    const bool opened = m_opening;
    const int result = doSteps(picture);
    emit stepDone(result, opened);
}

void QImageViewer::dropWaiting()
{
    m_steps.clear();
    m_wantedPath.clear();
    m_opening = false;
}

int QImageViewer::readsOnTheirWay() const
{
    return m_loader->pendingCount();
}

int QImageViewer::doSteps(const OutsidePicture::Picture &picture)
{
    // Copied since dropWaiting empties the list. The list has to be empty before the result is
    // reported, as the window's showToolResult shows nothing while waiting() is true.
    const QList<Step> steps = m_steps;
    dropWaiting();
    // The queued turns and zooms are not applied to the placeholder, and the null m_image leaves
    // the window without a picture for its icon.
    if (picture.outcome == OutsidePicture::Outcome::TooLarge) {
        m_image = QImage();
        m_pixmap = QPixmap::fromImage(
            OutsidePicture::tooLargePlaceholder(QSize(kPlaceholderWidth, kPlaceholderHeight)));
        m_width = m_pixmap.width();
        m_height = m_pixmap.height();
        m_curIndex = getFileCurIndex();
        return 0;
    }
    if (picture.image.isNull())
        return -1;
    m_image = picture.image;
    // Only the last step's pixmap is seen, but each step's size builds on
    // the one before.
    for (int i = 0; i < steps.size(); ++i)
        doStep(steps.at(i).angle, steps.at(i).scale, i + 1 == steps.size());
    m_curIndex = getFileCurIndex();
    return 0;
}

void QImageViewer::doStep(int angle, int scale, bool shown)
{
    if (m_width == 0 && m_height == 0) {
        m_width = m_image.width();
        m_height = m_image.height();
    }

    // Each zoom builds on the previous size: 100 x 50 enlarged is 120 x 60, and reduced after that
    // 96 x 48, not 100 x 50 again.
    QSize box(scale * m_width / 10, m_height * scale / 10);
    // 15000 x 3000 enlarged would be 18000 x 3600, so the box is cut to 16384 x 3276.
    if (scale > kNaturalScale) {
        if (std::max(m_width, m_height) >= kMaxZoomSide)
            box = QSize(m_width, m_height);
        else if (std::max(box.width(), box.height()) > kMaxZoomSide)
            box = box.scaled(kMaxZoomSide, kMaxZoomSide, Qt::KeepAspectRatio);
    }
    // Scaled from the picture as read and not from the last pixmap, so losses do not add up over
    // the steps.
    const QImage scaled = box.isEmpty()
        ? QImage()
        : m_image.scaled(box, Qt::KeepAspectRatio, Qt::FastTransformation);

    // A turn keeps the stored size, so rounding in scaled() cannot shrink the picture turn by
    // turn.
    if (scale != kNaturalScale) {
        m_width = scaled.width();
        m_height = scaled.height();
    }
    if (!shown)
        return;

    if (scaled.isNull() || angle % 4 == 0) {
        m_pixmap = QPixmap::fromImage(scaled);
    } else {
        QTransform turn;
        // The angle counts quarter turns clockwise, so 3 is 270 degrees, the same as one quarter
        // to the left.
        turn.rotate(90.0 * angle);
        m_pixmap = QPixmap::fromImage(scaled.transformed(turn, Qt::FastTransformation));
    }
}

int QImageViewer::turnLeft()
{
    // Adding 3 goes one quarter back without a negative remainder: 0 becomes 3 and 1 becomes 0.
    m_angle = (m_angle + 3) % 4;
    return showImage(m_filePath, m_angle, kNaturalScale);
}

int QImageViewer::turnRight()
{
    m_angle = (m_angle + 1) % 4;
    return showImage(m_filePath, m_angle, kNaturalScale);
}

int QImageViewer::enlarge()
{
    return showImage(m_filePath, m_angle, kEnlargeScale);
}

int QImageViewer::lessen()
{
    return showImage(m_filePath, m_angle, kLessenScale);
}

int QImageViewer::showPrevious()
{
    if (m_curIndex < 0)
        return -1;
    // After a deletion m_curIndex names the entry behind the removed one, so
    // one step back is the right previous entry either way.
    int index = m_curIndex;
    m_currentRemoved = false;
    for (;;) {
        if (m_folderFiles.isEmpty()) {
            m_curIndex = -1;
            return -1;
        }
        --index;
        // With three files, stepping back from index 0 shows the notice and goes on at index 2.
        if (index < 0) {
            showNotice("This is the first image.");
            index = m_folderFiles.size() - 1;
        }
        index = std::min(index, m_folderFiles.size() - 1);
        if (QFileInfo::exists(m_folderPath + QLatin1Char('/') + m_folderFiles.at(index).fileName()))
            return showFolderFile(index);
        // Each pass drops one entry, so the loop ends.
        m_folderFiles.removeAt(index);
    }
}

int QImageViewer::showNext()
{
    if (m_curIndex < 0)
        return -1;
    int index = m_curIndex;
    // Cancels the step forward below: with b deleted from a, b, c, index 1 already names c and has
    // to stay 1.
    if (m_currentRemoved)
        --index;
    m_currentRemoved = false;
    for (;;) {
        if (m_folderFiles.isEmpty()) {
            m_curIndex = -1;
            return -1;
        }
        ++index;
        if (index >= m_folderFiles.size()) {
            showNotice("This is the last image.");
            index = 0;
        }
        if (QFileInfo::exists(m_folderPath + QLatin1Char('/') + m_folderFiles.at(index).fileName()))
            return showFolderFile(index);
        // The entry behind the vanished one moves into its place: try it next.
        m_folderFiles.removeAt(index);
        --index;
    }
}

int QImageViewer::showFolderFile(int index)
{
    m_filePath = m_folderPath + QLatin1Char('/') + m_folderFiles.at(index).fileName();
    // Kept even when the file cannot be read, so that the next step moves on.
    m_curIndex = index;
    m_angle = 0;
    // 0 x 0 makes doStep start from the new picture's own size instead of the last one's zoom.
    m_width = 0;
    m_height = 0;
    m_opening = true;
    return showImage(m_filePath, m_angle, kNaturalScale);
}

int QImageViewer::delImageFile()
{
    if (m_filePath.isEmpty())
        return -1;
    if (!QFile::remove(m_filePath)) {
        qDebug() << "remove failed: " << m_filePath;
        return -1;
    }
    qDebug() << "remove success: " << m_filePath;
    // m_filePath and m_curIndex stay as they are. A file missing from the list, such as one ending
    // in JPG, has index -1 and removes no entry.
    if (m_curIndex >= 0 && m_curIndex < m_folderFiles.size()) {
        m_folderFiles.removeAt(m_curIndex);
        m_currentRemoved = true;
    }
    return 0;
}

int QImageViewer::closeFile()
{
    // The list itself is kept, but index -1 makes showNext and showPrevious return before they use
    // it.
    m_curIndex = -1;
    m_angle = 0;
    m_width = 0;
    m_height = 0;
    m_filePath.clear();
    m_folderPath.clear();
    m_currentRemoved = false;
    dropWaiting();
    return 0;
}

int QImageViewer::getFileCurIndex()
{
    if (m_folderFiles.isEmpty()) {
        qDebug() << "fileInfoList is NULL!";
        return -1;
    }
    const QString name = m_fileInfo.fileName();
    for (int i = 0; i < m_folderFiles.size(); ++i) {
        if (m_folderFiles.at(i).fileName() == name)
            return i;
    }
    qDebug() << "Not find current file!";
    return -1;
}

void QImageViewer::listFolder()
{
    m_folderPath = QFileInfo(m_filePath).absolutePath();
    m_folderFiles.clear();
    // A snapshot in directory order, taken when the file is opened; entries whose files vanish
    // later are dropped by showNext and showPrevious.
    const QFileInfoList files =
        QDir(m_folderPath).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &file : files) {
        if (pictureSuffixes().contains(file.suffix()))
            m_folderFiles.append(file);
    }
}

void QImageViewer::showNotice(const char *text)
{
    // The text is looked up in the window's translation context, not in this class's own.
    CustomMsgBox box(this, QStringLiteral("系统提示"),
                     QCoreApplication::translate("ImageMainWindow", text), QMessageBox::Ok,
                     QMessageBox::Ok, CustomMsgBox::SkinDefault);
    box.exec();
}
