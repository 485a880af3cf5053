#pragma once

// The one way chat pages tell the user that a server request failed.
//
// The box opens with open(), never exec(): it is usually asked for from
// inside a reply callback, and a nested modal loop there would run later
// replies before this one has finished. A text that is already on screen is
// not opened a second time. GUI thread only.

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

    static void show(QWidget *parent, const QString &title, const QString &text);
    static void setTestHook(TestHook hook);
    // Whether a box with this text is on screen now.
    static bool isShowing(const QString &text);
};

} // namespace Imx
