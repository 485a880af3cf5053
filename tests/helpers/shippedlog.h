#pragma once

// Makes dir the program's folder for a test and reads the shipped log
// settings from it, so that the code under test logs as the program does.
// False when the folder or the settings could not be made. Header-only;
// include with ${PROJECT_SOURCE_DIR}/tests/helpers on the path, in a test
// built with VORN_SOURCE_DIR defined.

#include "vorncfg.h"

#include <QDir>
#include <QFile>
#include <QString>

inline bool useAppDirWithShippedLog(const QString &dir)
{
    Vorncfg::getInstance()->setApplicationDirForTest(dir);
    if (!QDir(dir).mkpath(QStringLiteral("cfg"))
        || !QFile::copy(QStringLiteral(VORN_SOURCE_DIR "/shell/cfg/log.cfg"), QDir(dir).filePath(QStringLiteral("cfg/log.cfg"))))
        return false;
    Vorncfg::getInstance()->readLogCfg();
    return true;
}
