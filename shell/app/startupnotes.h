#pragma once

#include <QString>

#include <memory>

class QMessageBox;

// Tells the user, once and without stopping the start, that the user folder
// cannot be written: settings, logs and chat history are not kept. A titled
// box that closes with Escape or its button; the caller owns it.
std::unique_ptr<QMessageBox> showUnwritableFolderBox(const QString &folder);

// What the settings or the chat history say to the user (a damaged file kept
// aside, a history that cannot be written), as
// a box that does not block the log-in: the settings are read during the
// log-in, before the main window exists, and the start goes on while the box
// waits in front of the windows that open after it. It deletes itself when
// closed.
void showSettingsNotice(const QString &title, const QString &text);

// The program draws nothing with OpenGL, so Qt's GLX integration (and the
// Mesa libraries it loads) is left out of this process unless the user chose
// an integration. Before the QApplication exists: chooseNoGlIntegration;
// right after: settleGlIntegration, which fixes Qt's choice and puts the
// environment back as it was, so the programs started later (the web
// program) get the user's own.
void chooseNoGlIntegration();
void settleGlIntegration();
