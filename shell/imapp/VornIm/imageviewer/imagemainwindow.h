#pragma once

#include "vornim_global.h"
#include "popupwindow.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>

#include <functional>

class QAction;
class QImageViewer;
class PendingKeys;
class QLabel;
class QScrollAreaWithMargins;
class QToolBar;

// The window a chat picture opens in: turn left, turn right, enlarge and
// reduce. The chat window makes one and reuses it for every picture.
// GUI thread only.
class VORNIM_EXPORT ImageMainWindow : public PopupWindow
{
    Q_OBJECT

public:
    // Shows Qt's information box; tests replace it so that nothing blocks.
    // A null hook restores the box.
    using InformationHook =
        std::function<void(QWidget *parent, const QString &title, const QString &text)>;
    static void setInformationHook(InformationHook hook);

    explicit ImageMainWindow(QWidget *parent = nullptr);
    ~ImageMainWindow() override;

    void openImageFile(const QString &path);
    // The picture is still being fetched: the window says it is coming and
    // drops a picture it was reading. Until this window has the keys (the
    // window manager gives them some time after it is shown), the keys
    // typed into keysFrom's window are this window's, so that an Escape
    // meant for it closes it and not the window it was opened from.
    void waitForFile(QWidget *keysFrom);
    // The fetch waited for failed: told as a file that cannot be read is,
    // and what was shown before stays.
    void fileNotFetched();
    // Keys typed into another window are still taken for this one.
    bool takingKeys() const;

    QImageViewer *viewer() const { return m_viewer; }
    QLabel *pictureLabel() const { return m_imageLabel; }
    QToolBar *toolBar() const { return m_toolBar; }
    QWidget *aboutBox() const { return m_aboutBox; }
    // What the picture label says while a picture is being read.
    static QString waitingText();

public slots:
    void toLeftActionTriggered();
    void toRightActionTriggered();
    void toEnlargeActionTriggered();
    void toLessenActionTriggered();

    void openActionTriggered();
    void closeActionTriggered();
    void lastActionTriggered();
    void nextActionTriggered();
    void deleteActionTriggered();
    void aboutTriggered();
    void aboutQtTriggered();

protected:
    // A closed window drops the picture still on its way.
    void hideEvent(QHideEvent *event) override;
    // Once active, the window gets its keys itself.
    void changeEvent(QEvent *event) override;

private:
    // Who opened the picture on its way, which says how a failure is told.
    enum class Opener { None, Path, Dialog };
    void buildBody();
    QAction *addTool(const QString &text, const QString &tip, const QString &icon,
                     void (ImageMainWindow::*slot)());
    void buildAboutBox();
    // 0 shows the viewer's picture; -1 tells the user there is none.
    void showToolResult(int result);
    // The viewer's steps that were on their way are done.
    void stepDone(int result, bool opened);
    // The label says the picture is coming; what it showed is kept for a
    // failed open.
    void showWaiting();
    void showPicture();
    // What the label showed before it said a picture was coming.
    void restoreShownBefore();
    // The window's and title bar's icon, from the picture just opened.
    void showIcon();
    void clearPicture();
    int showSystemBox(const QString &text, QMessageBox::StandardButtons buttons);
    void showInformation(const QString &title, const QString &text);

    QToolBar *m_toolBar = nullptr;
    QLabel *m_imageLabel = nullptr;
    QScrollAreaWithMargins *m_scrollArea = nullptr;
    QAction *m_leftAction = nullptr;
    QAction *m_rightAction = nullptr;
    QAction *m_enlargeAction = nullptr;
    QAction *m_lessenAction = nullptr;
    QImageViewer *m_viewer = nullptr;
    QWidget *m_aboutBox = nullptr;
    Opener m_opener = Opener::None;
    QPixmap m_shownBefore;
    QSize m_shownSizeBefore;
    PendingKeys *m_pendingKeys = nullptr;
};
