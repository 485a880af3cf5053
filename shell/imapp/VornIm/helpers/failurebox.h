#pragma once

// The one way chat pages tell the user that a server request failed.
//
// The box opens with open(), never exec(): it is usually asked for from
// inside a reply callback, and a nested modal loop there would run later
// replies before this one has finished. It opens on the next pass of the
// event loop, over the window then on screen. A text that is already on
// screen (or about to be) is not opened a second time. GUI thread only.

#include "vornim_global.h"

#include <QString>

#include <functional>

class QWidget;

namespace Imx {

class VORNIM_EXPORT FailureBox
{
public:
    // Replaces the box while set: gets every (title, text) asked for,
    // repeated texts included. An empty hook shows real boxes again.
    using TestHook = std::function<void(const QString &title, const QString &text)>;

    // aboutMessage: the box tells of a message the user sent (its failure);
    // such a box outlives the chat window being put away at a link loss.
    static void show(QWidget *parent, const QString &title, const QString &text, bool aboutMessage = false);
    // The box that says text (on screen, or about to open) says newText
    // instead, as what it told of has moved on; an empty newText takes it
    // away. A box the user has answered stays answered. The test hook hears
    // a newText as a box.
    static void retell(const QString &text, const QString &title, const QString &newText);
    static void setTestHook(TestHook hook);
    // Whether a box with this text is on screen now.
    static bool isShowing(const QString &text);
    // Runs putAway (which hides window and ends its dialogs) without losing
    // the boxes about messages open over window: they open again over what
    // stays on screen. For a window that is only hidden (its link lost), not
    // retired.
    static void keepBoxesWhile(QWidget *window, const std::function<void()> &putAway);

private:
    static void open(QWidget *parent, const QString &title, const QString &text, bool aboutMessage);
};

} // namespace Imx
