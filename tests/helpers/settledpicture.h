#pragma once

// A picture of a window taken by the X server's own tool once every pending
// paint has reached the server: pictures are taken until two in a row agree,
// bounded so that whatever moves on its own is taken as it stands.
// Header-only; include with ${PROJECT_SOURCE_DIR}/tests/helpers on the path.

#include "xvfbsession.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QtTest>

namespace SettledPicture {

// Takes `import -window <window> <path>` every pauseMs (events run between)
// until two pictures agree or boundMs has passed, and returns the last one
// (as RGB32; the file at path holds it too). A null picture, with *error
// saying why, when the tool did not run to a clean end.
inline QImage take(const QString &window, const QString &path, int boundMs, int pauseMs = 100,
                   QString *error = nullptr)
{
    QImage last;
    QElapsedTimer settling;
    settling.start();
    for (;;) {
        QTest::qWait(pauseMs);
        QProcess import;
        import.start(QStringLiteral("import"), {QStringLiteral("-window"), window, path});
        if (!import.waitForFinished(XvfbSession::kToolTimeoutMs) || import.exitStatus() != QProcess::NormalExit
            || import.exitCode() != 0) {
            if (error)
                *error = QStringLiteral("import -window %1 did not end cleanly: %2 %3")
                             .arg(window, import.errorString(), QString::fromLocal8Bit(import.readAllStandardError()));
            return QImage();
        }
        const QImage now = QImage(path).convertToFormat(QImage::Format_RGB32);
        if ((!last.isNull() && now == last) || settling.elapsed() > boundMs)
            return now;
        last = now;
    }
}

} // namespace SettledPicture
