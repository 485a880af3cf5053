#pragma once

#include "popupwindow.h"
#include "vornim_global.h"

namespace Imx {

class KesZGWnd;

// The pop-up chat window of the title bar's chat button. It hosts one
// customer chat page; hiding the window by any means stops the page's data.
// GUI thread only.
class VORNIM_EXPORT KesChatClient : public PopupWindow
{
    Q_OBJECT

public:
    explicit KesChatClient(QWidget *parent = nullptr);
    ~KesChatClient() override;

    void createWg() override;
    void afterActive() override;
    void afterDeactive() override;

    KesZGWnd *zgWnd() const { return m_zgWnd; }
    // Before the window is hidden with its link: shown again, it opens on
    // the conversation the user had open (and its draft), not the newest.
    void keepOpenConversation();

    // Before the window is first shown: centres it on `owner` (the main
    // window), on the owner's screen and kept within it. Later showings keep
    // where the user put it.
    void placeOver(const QWidget *owner);

protected:
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Escape that no control inside used closes the window, as its × does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The maximise control shows what a click would do, whatever changed
    // the window's state.
    void syncMaximizeButton();

    KesZGWnd *m_zgWnd = nullptr;
    bool m_placed = false;
};

} // namespace Imx
