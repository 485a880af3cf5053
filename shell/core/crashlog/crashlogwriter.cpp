/*
 * Opens the log at the first line, appends through a UTF-8 stream flushed after each line, and
 * deletes the file on destruction.
 */
#include "crashlogwriter.h"

#include <QFile>
#include <QTextStream>

CrashLogWriter::CrashLogWriter(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path)
{
}

CrashLogWriter::~CrashLogWriter()
{
    // The stream goes before the file, because its destructor may still write to that device.
    delete m_stream;
    m_stream = nullptr;
    if (m_file) {
        m_file->close();
        m_file->remove();
        delete m_file;
        m_file = nullptr;
    }
}

void CrashLogWriter::log(QString line)
{
    // One attempt only: a crash log that cannot be opened stays silent for the run.
    if (!m_file) {
        m_file = new QFile(m_path);
        m_file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    }
    if (m_file->isOpen() && !m_stream) {
        m_stream = new QTextStream(m_file);
        m_stream->setCodec("UTF-8");
    }
    if (m_stream) {
        *m_stream << line << Qt::endl;
        m_stream->flush();
    }
}
