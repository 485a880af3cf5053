#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Figures the kernel gives in /proc files as "name: value" lines.
namespace ProcFigures {

// The first number after `name` (e.g. "VmRSS:") in `file`; -1 when the
// file or the line is missing.
inline qint64 field(const QString &file, const char *name)
{
    QFile figures(file);
    if (!figures.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : figures.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(int(qstrlen(name))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace ProcFigures
