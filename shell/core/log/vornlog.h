#pragma once

#include "vorncore_global.h"

#include <QElapsedTimer>
#include <QString>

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
        if (!mInstance) {
            std::lock_guard<std::mutex> lock(mMutex);
            if (!mInstance) {
                mInstance = new T();
                std::atexit(&Singleton::Destroy);
            }
        }
        return *mInstance;
    }

    static void Destroy()
    {
        delete mInstance;
        mInstance = nullptr;
    }

    Singleton(const Singleton &) = delete;
    Singleton &operator=(const Singleton &) = delete;

protected:
    Singleton() = default;
    virtual ~Singleton() = default;

private:
    static T *mInstance;
    static std::mutex mMutex;
};

template <typename T>
T *Singleton<T>::mInstance = nullptr;
template <typename T>
std::mutex Singleton<T>::mMutex;

} // namespace singleton

// Categorised log files over log4cpp, configured from "cfg/log.cfg".
// LogInfo may be called from any thread.
class VORNCORE_EXPORT VornLog : public singleton::Singleton<VornLog>
{
public:
    ~VornLog() override;

    void LogInfo(const QString &category, const QString &level, const char *format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 4, 5)))
#endif
        ;

    // Builds the appenders from Vorncfg's log configuration. GUI thread, start-up.
    void initialization();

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
