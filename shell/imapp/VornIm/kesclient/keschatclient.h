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

protected:
    void hideEvent(QHideEvent *event) override;

private:
    KesZGWnd *m_zgWnd = nullptr;
};

} // namespace Imx
