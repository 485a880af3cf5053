/*
 * Puts a picture in a window with a row of tools and keeps a label in step with a QImageViewer
 * that holds the file, the turn and the zoom. A tool asks the viewer for a step and gets 0 or -1;
 * on 0 the viewer's pixmap goes to the label, unless waiting() says the read is still running. In
 * that case the result arrives later in stepDone, where m_opener tells how the open began and so
 * how a failure is told. A helper class filters application events so that keys typed before the
 * window is active still reach it.
 */
#include "imageviewer/imagemainwindow.h"

#include "imageviewer/qimageviewer.h"
#include "imageviewer/qscrollareawithmargins.h"

#include "basewidget.h"
#include "custommsgbox.h"
#include "outsidepicture.h"
#include "publicfuncs/publicfuncs.h"
#include "titlebar.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr auto kTitleHeight = 30;
constexpr auto kEmptyLabelWidth = 200;
constexpr auto kEmptyLabelHeight = 100;
constexpr auto kPictureMargin = 10;
constexpr auto kAboutWidth = 320;
constexpr auto kAboutHeight = 240;
// The title bar draws its icon at most this large.
constexpr auto kIconSide = 64;

const char kSystemTitle[] = "系统提示";
const char kCaption[] = "Select image:";
const char kFilter[] = "Images (*.jpg *.jpeg *.png *.bmp *.gif)";

ImageMainWindow::InformationHook &informationHook()
{
    static ImageMainWindow::InformationHook hook;
    return hook;
}

} // namespace

// Takes the keys typed into the window a picture was opened from for the
// viewer, from the click until the viewer's window has them: an Escape
// closes the viewer, any other key goes to it. Installed on the application,
// as a key reaches the window's focus widget only after passing through it.
// A later click in that window gives the window its keys back, for a window
// manager that never activates the viewer.
class PendingKeys : public QObject
{
public:
    explicit PendingKeys(ImageMainWindow *viewer)
        : QObject(viewer)
        , m_viewer(viewer)
    {
    }

    // Calling it again while installed just moves to the new window and restarts the timer that
    // eventFilter compares with the double click interval.
    void take(QWidget *from)
    {
        m_from = from;
        m_since.start();
        if (!m_installed) {
            qApp->installEventFilter(this);
            m_installed = true;
        }
    }

    void stop()
    {
        m_from.clear();
        if (m_installed) {
            qApp->removeEventFilter(this);
            m_installed = false;
        }
    }

    bool taking() const { return !m_from.isNull(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease
            && type != QEvent::MouseButtonPress)
            return false;
        // Key events also pass through here for the native window object, which is no QWidget;
        // they are let through and caught when they come for the widget.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!m_from || !widget || widget->window() != m_from)
            return false;
        if (type == QEvent::MouseButtonPress) {
            // The click that opened the viewer may be the first of a double
            // click.
            if (m_since.elapsed() > QApplication::doubleClickInterval())
                stop();
            return false;
        }
        auto *key = static_cast<QKeyEvent *>(event);
        // An accepted override makes Qt deliver the key as an ordinary KeyPress, which comes back
        // through this filter and is handled below.
        if (type == QEvent::ShortcutOverride) {
            // No shortcut of that window runs: the key is the viewer's.
            key->accept();
            return true;
        }
        if (type == QEvent::KeyPress && key->key() == Qt::Key_Escape) {
            stop();
            m_viewer->close();
            return true;
        }
        // A new event is built since the original belongs to the delivery in progress. Sending it
        // runs this filter again, but the target's window is the viewer and not m_from, so the
        // copy passes through.
        QKeyEvent copy(type, key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                       key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count());
        // focusWidget() names the child that would have the focus even while the window is
        // inactive; without one the window itself gets the key.
        QWidget *to = m_viewer->focusWidget() ? m_viewer->focusWidget() : m_viewer;
        QCoreApplication::sendEvent(to, &copy);
        return true;
    }

private:
    ImageMainWindow *m_viewer;
    QPointer<QWidget> m_from;
    QElapsedTimer m_since;
    bool m_installed = false;
};

void ImageMainWindow::setInformationHook(InformationHook hook)
{
    informationHook() = std::move(hook);
}

ImageMainWindow::ImageMainWindow(QWidget *parent)
    : PopupWindow(parent, QString())
{
    // A window of its own also when it has an owner, which the window
    // manager then keeps it in front of.
    setWindowFlags(windowFlags() | Qt::Dialog);
    setObjectName(QStringLiteral("ImageMainWindow"));
    setCentralWidget(new BaseWidget(this, QString()));
    setWindowsFlag(WindowMovable);
    setWindowsFlag(WindowResizable);

    // Made here rather than by the frame, so that the frame's drag strip
    // takes the fixed height.
    auto *title = new TitleBar(this, QString());
    title->createTitleBar(this);
    title->setControlFlags(titleFlags());
    title->setObjectName(QStringLiteral("ImageMainWindowTitleBar"));
    title->setFixedHeight(kTitleHeight);
    setTitle(title);
    createWg();

    const QString windowTitle = publicfuncs::programName();
    title->setWinTitle(windowTitle, Qt::AlignLeft | Qt::AlignVCenter);
    setWindowTitle(windowTitle);
    // Title and icon changes of the window reach the title bar.
    installEventFilter(title);

    buildBody();
    buildAboutBox();
    // hideEvent uses both this object and the viewer unchecked, so they have to exist before the
    // window is first shown.
    m_pendingKeys = new PendingKeys(this);

    // Escape closes it wherever the focus is inside it.
    auto *closeAction = new QAction(this);
    closeAction->setShortcut(QKeySequence(Qt::Key_Escape));
    closeAction->setShortcutContext(Qt::WindowShortcut);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    addAction(closeAction);
}

ImageMainWindow::~ImageMainWindow()
{
    // The filter object is a child and outlives this body, so it is stopped first: no key may be
    // sent to a window half torn down.
    m_pendingKeys->stop();
    // Made without a parent in buildBody, so nothing else deletes it.
    delete m_viewer;
}

void ImageMainWindow::buildBody()
{
    BaseWidget *body = getCentralWidget();
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *toolRow = new QHBoxLayout();
    toolRow->setContentsMargins(5, 0, 5, 0);
    m_toolBar = new QToolBar(body);
    toolRow->addWidget(m_toolBar);
    layout->addLayout(toolRow);

    m_imageLabel = new QLabel();
    m_scrollArea = new QScrollAreaWithMargins(
        QMargins(kPictureMargin, kPictureMargin, kPictureMargin, kPictureMargin), body);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setAlignment(Qt::AlignCenter);
    m_scrollArea->setWidget(m_imageLabel);
    layout->addWidget(m_scrollArea);

    m_leftAction = addTool(tr("LeftSpin"), tr("To Left."),
                           QStringLiteral(":/clientImQss/img/imageviewer/toLeft.png"),
                           &ImageMainWindow::toLeftActionTriggered);
    m_rightAction = addTool(tr("RightSpin"), tr("To Right."),
                            QStringLiteral(":/clientImQss/img/imageviewer/toRight.png"),
                            &ImageMainWindow::toRightActionTriggered);
    m_enlargeAction = addTool(tr("Enlarge"), tr("To Enlarge."),
                              QStringLiteral(":/clientImQss/img/imageviewer/large.png"),
                              &ImageMainWindow::toEnlargeActionTriggered);
    m_lessenAction = addTool(tr("Lessen"), tr("To Lessen."),
                             QStringLiteral(":/clientImQss/img/imageviewer/small.png"),
                             &ImageMainWindow::toLessenActionTriggered);

    // Touches the label alone, so it can run before the viewer exists.
    clearPicture();
    m_viewer = new QImageViewer(nullptr);
    connect(m_viewer, &QImageViewer::stepDone, this, &ImageMainWindow::stepDone);
}

QAction *ImageMainWindow::addTool(const QString &text, const QString &tip, const QString &icon,
                                  void (ImageMainWindow::*slot)())
{
    auto *action = new QAction(QIcon(icon), text, this);
    action->setStatusTip(tip);
    connect(action, &QAction::triggered, this, slot);
    m_toolBar->addAction(action);
    return action;
}

void ImageMainWindow::buildAboutBox()
{
    // Qt::Window makes it a separate window although it is a child, so it still goes when this one
    // is destroyed.
    m_aboutBox = new QWidget(this, Qt::Window);
    m_aboutBox->setWindowTitle(tr("About the image viewer"));
    auto *layout = new QVBoxLayout(m_aboutBox);
    auto *name = new QLabel(tr("Image viewer, version 1.0"), m_aboutBox);
    name->setTextFormat(Qt::PlainText);
    layout->addWidget(name);
    auto *author = new QLabel(tr("Written by the Tarvo developers."), m_aboutBox);
    author->setTextFormat(Qt::PlainText);
    layout->addWidget(author);
    auto *licence = new QPlainTextEdit(m_aboutBox);
    licence->setPlainText(tr("This viewer is part of Tarvo and is licensed with it. "
                             "It is provided as is, without warranty of any kind."));
    licence->setReadOnly(true);
    layout->addWidget(licence);
    auto *close = new QPushButton(tr("Close"), m_aboutBox);
    connect(close, &QPushButton::clicked, m_aboutBox, &QWidget::close);
    layout->addWidget(close);
    m_aboutBox->hide();
}

void ImageMainWindow::openImageFile(const QString &path)
{
    // For /tmp/a.png the folder is /tmp. It would be the dialog's starting folder, but with a path
    // given no dialog opens.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        // No file is opened, so none gives the icon.
        if (TitleBar *title = getTilte())
            title->setIcon(QIcon());
        return;
    }
    m_opener = Opener::None;
    // 0 means either done or on its way, so waiting() has to be asked afterwards. On -1 the label
    // is put back in case waitForFile had set the waiting text.
    if (m_viewer->openFile(tr(kCaption), path.left(slash), tr(kFilter), path) != 0) {
        restoreShownBefore();
        showInformation(tr("Error"), tr("Open a file failed!"));
        return;
    }
    if (m_viewer->waiting()) {
        m_opener = Opener::Path;
        showWaiting();
        return;
    }
    showPicture();
    showIcon();
}

void ImageMainWindow::waitForFile(QWidget *keysFrom)
{
    // A read still running for the previous picture would otherwise arrive in stepDone and replace
    // the waiting text.
    m_viewer->dropWaiting();
    m_opener = Opener::None;
    showWaiting();
    QWidget *from = keysFrom ? keysFrom->window() : nullptr;
    // An active window gets its keys from Qt, and taking them from this very window would make the
    // filter resend its own copies without end.
    if (from && from != this && !isActiveWindow())
        m_pendingKeys->take(from);
}

void ImageMainWindow::fileNotFetched()
{
    restoreShownBefore();
    showInformation(tr("Error"), tr("Open a file failed!"));
}

bool ImageMainWindow::takingKeys() const
{
    return m_pendingKeys->taking();
}

QString ImageMainWindow::waitingText()
{
    // Also the mark of the waiting state: showWaiting and restoreShownBefore compare the label's
    // text with it, so a different waiting text on the label would break both.
    return QStringLiteral("图片加载中…");
}

void ImageMainWindow::hideEvent(QHideEvent *event)
{
    PopupWindow::hideEvent(event);
    m_pendingKeys->stop();
    m_viewer->dropWaiting();
    m_opener = Opener::None;
}

void ImageMainWindow::changeEvent(QEvent *event)
{
    PopupWindow::changeEvent(event);
    // Title changes during construction arrive here too, before m_pendingKeys is made, so the type
    // is tested before the pointer is used.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_pendingKeys->stop();
}

void ImageMainWindow::stepDone(int result, bool opened)
{
    // The next and last actions set None themselves, so their results end in showToolResult, like
    // those of a turn or zoom.
    const Opener opener = opened ? m_opener : Opener::None;
    // Cleared before a message box appears: while the box runs, a new open may set m_opener, and
    // clearing it afterwards would lose that.
    if (opened)
        m_opener = Opener::None;
    if (opener == Opener::None) {
        showToolResult(result);
        return;
    }
    if (result != 0) {
        // The picture shown before stays, as when the open fails at once.
        restoreShownBefore();
        if (opener == Opener::Path)
            showInformation(tr("Error"), tr("Open a file failed!"));
        else
            showSystemBox(tr("Open a file failed!"), QMessageBox::Ok);
        return;
    }
    showPicture();
    if (opener == Opener::Path)
        showIcon();
}

void ImageMainWindow::showWaiting()
{
    // A fetch followed by its read waits once: what was shown before both
    // is what a failure shows again.
    if (m_imageLabel->text() != waitingText()) {
        // setText discards the pixmap, so it is copied first. If nothing was shown, a null pixmap
        // and the empty size are kept, and restoring them gives the empty label again.
        m_shownBefore = m_imageLabel->pixmap(Qt::ReturnByValue);
        m_shownSizeBefore = m_imageLabel->size();
    }
    m_imageLabel->setAlignment(Qt::AlignCenter);
    m_imageLabel->setText(waitingText());
    m_imageLabel->resize(kEmptyLabelWidth, kEmptyLabelHeight);
}

void ImageMainWindow::restoreShownBefore()
{
    // Showing a picture or clearing the label removes the text, so an old copy cannot overwrite
    // newer content.
    if (m_imageLabel->text() != waitingText())
        return;
    m_imageLabel->setPixmap(m_shownBefore);
    m_imageLabel->resize(m_shownSizeBefore);
}

void ImageMainWindow::showIcon()
{
    // Made from the picture the viewer read: at most a few thousand pixels
    // are sampled for the small copy, then smoothed.
    QImage icon = m_viewer->image();
    // A 2048 x 1536 picture is sampled to 256 x 192 and smoothed to 64 x 48; one that fits in 64 x
    // 64 is used as it is. A null image, as for a picture too large to read, skips this and yields
    // an empty icon.
    if (!icon.isNull() && (icon.width() > kIconSide || icon.height() > kIconSide)) {
        icon = icon.scaled(QSize(kIconSide * 4, kIconSide * 4), Qt::KeepAspectRatio, Qt::FastTransformation)
                   .scaled(QSize(kIconSide, kIconSide), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    const QIcon shown(QPixmap::fromImage(icon));
    setWindowIcon(shown);
    if (TitleBar *title = getTilte())
        title->setIcon(shown);
}

void ImageMainWindow::toLeftActionTriggered()
{
    showToolResult(m_viewer->turnLeft());
}

void ImageMainWindow::toRightActionTriggered()
{
    showToolResult(m_viewer->turnRight());
}

void ImageMainWindow::toEnlargeActionTriggered()
{
    showToolResult(m_viewer->enlarge());
}

void ImageMainWindow::toLessenActionTriggered()
{
    showToolResult(m_viewer->lessen());
}

void ImageMainWindow::openActionTriggered()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    m_opener = Opener::None;
    if (m_viewer->openFile(tr(kCaption), pictures, tr(kFilter), QString()) != 0) {
        showSystemBox(tr("Open a file failed!"), QMessageBox::Ok);
        return;
    }
    if (m_viewer->waiting()) {
        m_opener = Opener::Dialog;
        showWaiting();
        return;
    }
    // Unlike openImageFile, opening through the dialog leaves the window's icon alone, here and in
    // stepDone.
    showPicture();
}

void ImageMainWindow::closeActionTriggered()
{
    clearPicture();
    // Also drops the steps on their way, so a late read cannot fill the label just cleared.
    m_viewer->closeFile();
    m_opener = Opener::None;
}

void ImageMainWindow::lastActionTriggered()
{
    m_opener = Opener::None;
    const int result = m_viewer->showPrevious();
    // The label's picture belongs to another file, so the waiting text replaces it; a turn or zoom
    // keeps the old picture visible until the new one comes.
    if (result == 0 && m_viewer->waiting())
        showWaiting();
    else
        showToolResult(result);
}

void ImageMainWindow::nextActionTriggered()
{
    m_opener = Opener::None;
    const int result = m_viewer->showNext();
    if (result == 0 && m_viewer->waiting())
        showWaiting();
    else
        showToolResult(result);
}

void ImageMainWindow::deleteActionTriggered()
{
    const QString path = m_viewer->filePath();
    // The viewer keeps its path after a deletion, so the existence test is what catches a second
    // delete of the same file.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        showSystemBox(tr("Open a image, please!"), QMessageBox::Ok);
        return;
    }
    const int answer = showSystemBox(tr("Do you want to delete this image?"),
                                     QMessageBox::Ok | QMessageBox::Cancel);
    if (answer != QMessageBox::Ok)
        return;
    // Done after the question, so that Cancel leaves a running read alone, and before the removal,
    // so that a late result does not bring the deleted picture back.
    m_viewer->dropWaiting();
    m_opener = Opener::None;
    if (m_viewer->delImageFile() != 0) {
        showSystemBox(tr("Delete a image failed!"), QMessageBox::Ok);
        return;
    }
    // The viewer still holds its place in the folder, so next and last can go on from there.
    clearPicture();
}

void ImageMainWindow::aboutTriggered()
{
    m_aboutBox->setWindowIcon(QIcon(QStringLiteral(":/clientImQss/img/imageviewer/help.png")));
    m_aboutBox->setFixedSize(kAboutWidth, kAboutHeight);
    m_aboutBox->show();
}

void ImageMainWindow::aboutQtTriggered()
{
    QMessageBox::aboutQt(this);
}

void ImageMainWindow::showToolResult(int result)
{
    if (result != 0) {
        showSystemBox(tr("Open a image, please!"), QMessageBox::Ok);
        return;
    }
    // A turn or zoom of a picture on its way is shown when it comes.
    if (m_viewer->waiting())
        return;
    showPicture();
}

void ImageMainWindow::showPicture()
{
    // The label takes the turned picture's size, so a quarter turn shows the
    // whole picture instead of a clipped one.
    const QPixmap pixmap = m_viewer->pixmap();
    m_imageLabel->setPixmap(pixmap);
    m_imageLabel->resize(pixmap.size());
}

void ImageMainWindow::clearPicture()
{
    // clear() removes the text as well, which also ends the waiting state.
    m_imageLabel->clear();
    m_imageLabel->resize(kEmptyLabelWidth, kEmptyLabelHeight);
}

int ImageMainWindow::showSystemBox(const QString &text, QMessageBox::StandardButtons buttons)
{
    CustomMsgBox box(this, QString::fromUtf8(kSystemTitle), text, buttons, QMessageBox::Ok,
                     CustomMsgBox::SkinDefault);
    return box.exec();
}

void ImageMainWindow::showInformation(const QString &title, const QString &text)
{
    // An empty hook tests false. Failures of a file opened by path or fetched are told here; the
    // tools' messages use showSystemBox and do not reach the hook.
    if (informationHook()) {
        informationHook()(this, title, text);
        return;
    }
    QMessageBox::information(this, title, text, QMessageBox::Ok);
}
