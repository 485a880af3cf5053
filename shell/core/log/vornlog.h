#pragma once

#include "vorncore_global.h"

#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <mutex>

namespace singleton {

// One lazily created, process-wide instance of T. Instance() may be called
// from any thread; creation is serialised by mMutex.
template <typename T>
class Singleton
{
public:
    static T &Instance()
    {
        T *instance = mInstance.load(std::memory_order_acquire);
        if (!instance) {
            std::lock_guard<std::mutex> lock(mMutex);
            instance = mInstance.load(std::memory_order_relaxed);
            if (!instance) {
                instance = new T();
                mInstance.store(instance, std::memory_order_release);
                std::atexit(&Singleton::Destroy);
            }
        }
        return *instance;
    }

    static void Destroy()
    {
        delete mInstance.exchange(nullptr);
    }

    Singleton(const Singleton &) = delete;
    Singleton &operator=(const Singleton &) = delete;

protected:
    Singleton() = default;
    virtual ~Singleton() = default;

private:
    static std::atomic<T *> mInstance;
    static std::mutex mMutex;
};

template <typename T>
std::atomic<T *> Singleton<T>::mInstance{nullptr};
template <typename T>
std::mutex Singleton<T>::mMutex;

} // namespace singleton

// Categorised log files over log4cpp, configured from "cfg/log.cfg".
// LogInfo may be called from any thread; initialization only on the GUI
// thread during start-up.
class VORNCORE_EXPORT VornLog : public singleton::Singleton<VornLog>
{
public:
    ~VornLog() override;

    // Level words (any case): NOTSET, DEBUG, INFO, NOTICE, WARN, ERROR, CRIT,
    // ALERT, FATAL, EMERG. An unknown word makes the call do nothing.
    void LogInfo(const QString &category, const QString &level, const char *format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 4, 5)))
#endif
        ;

    // A text from a peer (a server's refusal, kick-out or notice, an answer
    // of a web service) as a log line carries it: every control character
    // (C0, DEL, C1; the line ends among them), format character (direction
    // marks, overrides and isolates, zero widths, the soft hyphen, tags) and
    // line or paragraph separator written as \x and its code point in hex
    // (at least two digits: \x0a, \x202e, \xe0001), so that the text stays
    // on its own line, in the order it came, and cannot write lines of its
    // own. Any thread.
    static QString peerText(const QString &text);

    // Builds the appenders from Vorncfg's log configuration, replacing those
    // of an earlier run for the categories it names.
    void initialization();

    // Test seam: rolling appenders made after this call roll at this size.
    static void setRollingMaxFileSizeForTest(std::size_t bytes);

private:
    friend class singleton::Singleton<VornLog>;
    VornLog();
    void createLogDir();
};

// Reports its own lifetime in milliseconds on the Qt debug output.
class VORNCORE_EXPORT AutoElapsedTimer
{
public:
    explicit AutoElapsedTimer(const QString &name);
    ~AutoElapsedTimer();

private:
    QElapsedTimer m_timer;
    QString m_name;
};
