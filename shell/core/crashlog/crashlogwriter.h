#pragma once

#include "vorncore_global.h"

#include <QObject>
#include <QString>

class QFile;
class QTextStream;

// Appends crash-log lines to one file; lives on the crash-log writer thread.
// Destroying it removes the file: only a run that never shuts down cleanly
// leaves its crash log behind.
class VORNCORE_EXPORT CrashLogWriter : public QObject
{
    Q_OBJECT

public:
    explicit CrashLogWriter(const QString &path, QObject *parent = nullptr);
    ~CrashLogWriter() override;

public slots:
    void log(QString line);

private:
    QString m_path;
    QFile *m_file = nullptr;
    QTextStream *m_stream = nullptr;
};
