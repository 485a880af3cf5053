/*
 * Asks a Python script for the calendar days of a range and parses its output into Day records,
 * one for each line of five space-separated fields. The script must end normally with exit code 0
 * before parsing starts, so partial output of a failed run is not used.
 */
#pragma once

#include <QDate>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>

// Runs iso_week_peer.py with Debian's interpreter and reads its lines.
namespace IsoWeekPeer {

struct Day
{
    QDate date;
    int isoYear = 0;
    int isoWeek = 0;
    int year = 0;
    int month = 0;
};

constexpr int kTimeoutMs = 30000;

// Every day from `from` to `to`; empty when the peer failed.
inline QVector<Day> days(const QDate &from, const QDate &to)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(VORN_SOURCE_DIR "/tests/peers/iso_week_peer.py"),
                   from.toString(Qt::ISODate), to.toString(Qt::ISODate)});
    if (!process.waitForFinished(kTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        // Matters after a timeout, when the script still runs; the second wait lets it end before
        // process is destroyed.
        process.kill();
        process.waitForFinished(kTimeoutMs);
        return {};
    }
    QVector<Day> out;
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.split(' ');
        // A newline at the end of the output leaves an empty last piece, which splits into one
        // field and is skipped here.
        if (f.size() != 5)
            continue;
        out.push_back({QDate::fromString(QString::fromLatin1(f[0]), Qt::ISODate), f[1].toInt(), f[2].toInt(),
                       f[3].toInt(), f[4].toInt()});
    }
    return out;
}

} // namespace IsoWeekPeer
