/*
 * The constructor starts the child at once, and its output piles up in the QProcess until finish()
 * or waitForLine() pulls it in through readAll(). Whole lines of standard output go to m_lines,
 * standard error to m_stderr as one text. lines(), calls(), callNames(), stateAt() and
 * stderrText() look only at what has been pulled in so far, so wait first and ask afterwards.
 */
#pragma once

// Runs tarvo_scenario as a child with its own home, data and runtime folders
// and splits what it prints into outside calls and events.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// One printed line of the form CALL|name|state, without its first field.
struct ScenarioCall
{
    QString call;
    QString state;
};

class ScenarioRun
{
public:
    // One set of user folders; several runs may share it (the lock lives there).
    struct Home
    {
        // The folders are deleted with this object, so a Home must outlive the runs that use it.
        QTemporaryDir dir;
        QString runtime() const { return dir.filePath(QStringLiteral("run")); }
        // Call before the first run. The runtime folder is open to its owner alone, as
        // XDG_RUNTIME_DIR requires.
        bool prepare()
        {
            return dir.isValid() && QDir().mkpath(runtime())
                && QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    };

    ScenarioRun(const Home &home, const QStringList &env, const QStringList &args = {})
        : m_process(std::make_unique<QProcess>())
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("HOME"), home.dir.path());
        e.insert(QStringLiteral("XDG_DATA_HOME"), home.dir.filePath(QStringLiteral("data")));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), home.dir.filePath(QStringLiteral("config")));
        e.insert(QStringLiteral("XDG_CACHE_HOME"), home.dir.filePath(QStringLiteral("cache")));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.runtime());
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Keeps a value set in the tester's own shell from reaching the child; a test that wants
        // one passes it in env, which is applied later.
        e.remove(QStringLiteral("TARVO_LOGIN_ANSWER"));
        // The program's debug lines are read from its standard error.
        e.insert(QStringLiteral("VORN_DEBUG_TO_TERMINAL"), QStringLiteral("1"));
        // Applied last, so a pair can override any setting above. The cut is at the first '=':
        // "A=b=c" sets A to "b=c". Each entry needs an '='.
        for (const QString &pair : env) {
            const int eq = pair.indexOf(QLatin1Char('='));
            e.insert(pair.left(eq), pair.mid(eq + 1));
        }
        m_process->setProcessEnvironment(e);
        m_process->setProgram(QStringLiteral(TARVO_SCENARIO_EXE));
        m_process->setArguments(args);
        m_process->start();
    }

    ~ScenarioRun()
    {
        // A child still running, for example after finish() timed out, is killed and waited for,
        // so it does not outlive the run.
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }

    QProcess &process() { return *m_process; }

    bool finish(int ms = 60000)
    {
        const bool done = m_process->waitForFinished(ms);
        // Done after a timeout too, so a failing test can still show what the child printed.
        readAll();
        return done;
    }

    // Waits until a line starting with prefix arrived; returns it, or empty.
    QString waitForLine(const QString &prefix, int ms = 60000)
    {
        // The search starts from the first line every time and consumes nothing, so a line already
        // found is found again by a second call with the same prefix.
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            readAll();
            for (const QString &line : qAsConst(m_lines)) {
                if (line.startsWith(prefix))
                    return line;
            }
            if (m_process->state() == QProcess::NotRunning)
                break;
            // Short waits let the loop notice the deadline and the child's end.
            m_process->waitForReadyRead(100);
        }
        // One last look, for output that came in just before the child ended or the time ran out.
        readAll();
        for (const QString &line : qAsConst(m_lines)) {
            if (line.startsWith(prefix))
                return line;
        }
        return QString();
    }

    QStringList lines() const { return m_lines; }
    QString stderrText() const { return m_stderr; }

    QVector<ScenarioCall> calls() const
    {
        QVector<ScenarioCall> out;
        for (const QString &line : m_lines) {
            const QStringList parts = line.split(QLatin1Char('|'));
            // Exactly three fields count: "CALL|open|idle" is taken, while a line with a further
            // '|' is left out.
            if (parts.size() == 3 && parts[0] == QLatin1String("CALL"))
                out.append({parts[1], parts[2]});
        }
        return out;
    }

    QStringList callNames() const
    {
        QStringList out;
        for (const ScenarioCall &c : calls())
            out.append(c.call);
        return out;
    }

    // The state reported at the first call of that name.
    QString stateAt(const QString &call) const
    {
        for (const ScenarioCall &c : calls()) {
            if (c.call == call)
                return c.state;
        }
        // A text of its own, so that a call that never came differs from one with an empty state.
        return QStringLiteral("<not called>");
    }

private:
    void readAll()
    {
        m_buffer += QString::fromUtf8(m_process->readAllStandardOutput());
        m_stderr += QString::fromUtf8(m_process->readAllStandardError());
        int nl;
        // A read may stop in the middle of a line: "a\nb" yields the line "a" and keeps "b" until
        // its newline arrives. Text that never gets a newline stays in m_buffer and does not show
        // in lines().
        while ((nl = m_buffer.indexOf(QLatin1Char('\n'))) >= 0) {
            m_lines.append(m_buffer.left(nl));
            m_buffer.remove(0, nl + 1);
        }
    }

    std::unique_ptr<QProcess> m_process;
    QString m_buffer;
    QStringList m_lines;
    QString m_stderr;
};
