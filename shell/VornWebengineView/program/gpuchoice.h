#pragma once

#include <QString>
#include <QStringList>

// Whether the web engine may use a GPU. On a display without one (a virtual
// X server, a remote session, a machine without a driver) its GPU process
// has nothing to draw with, and its first pages fail to set up their
// command buffers and say so on the terminal; there it draws in software
// from the start. Options the user gave the engine (on the command line or
// in QTWEBENGINE_CHROMIUM_FLAGS) are kept as they are.
namespace WebGpuChoice {

// The options to add to the program's own arguments: "--disable-gpu" when
// no GPU render node below deviceFolder can be opened for reading and
// writing and the user chose nothing about the GPU; else none.
QStringList extraArguments(const QStringList &arguments, const QString &chromiumFlags,
                           const QString &deviceFolder = QStringLiteral("/dev/dri"));

// True when deviceFolder holds a render node (renderD*) this process may use.
bool hasUsableRenderNode(const QString &deviceFolder);

} // namespace WebGpuChoice
