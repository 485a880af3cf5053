/*
 * Catches fatal signals, writes a dump file and reports it to a callback before the process dies.
 * The constructor copies the folder path and callback into global storage and sets up an alternate
 * stack ahead of time, so the handler needs no Qt object. g_installed tells the handler that this
 * storage is filled, and g_handling lets one crashing thread do the work. The destructor puts the
 * earlier signal actions and stack back.
 */
#include "crashhandler.h"

#include "include/signalsafeio.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <execinfo.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

using namespace SignalSafeIo;

namespace {

constexpr int kHandledSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS};
constexpr int kSignalCount = sizeof(kHandledSignals) / sizeof(kHandledSignals[0]);
constexpr std::size_t kAltStackSize = 256 * 1024; // bytes
constexpr std::size_t kMaxPathBytes = 4096;
constexpr int kMaxFrames = 64;
constexpr int kUuidBytes = 16;
constexpr int kIdChars = 36;
constexpr int kOtherCrashWaitSeconds = 10;

struct HandlerState
{
    char dumpPath[kMaxPathBytes] = {};
    CrashHandler::MinidumpCallback callback = nullptr;
    void *context = nullptr;
    // Filled and read by the index of kHandledSignals, so both loops must walk that array in the
    // same order.
    struct sigaction previous[kSignalCount] = {};
    stack_t previousStack = {};
};

HandlerState g_state;
std::atomic<bool> g_installed{false};
std::atomic<bool> g_handling{false};

// Writes 36 characters and a NUL to id, which must hold 37 bytes. The bytes come from the system's
// random device, or from the clock and process id when it yields fewer than 16.
void makeIdentifier(char *id)
{
    unsigned char bytes[kUuidBytes] = {};
    bool haveRandom = false;
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        haveRandom = ::read(fd, bytes, sizeof(bytes)) == static_cast<ssize_t>(sizeof(bytes));
        ::close(fd);
    }
    if (!haveRandom) {
        struct timespec now = {};
        clock_gettime(CLOCK_REALTIME, &now);
        std::uint64_t seed = static_cast<std::uint64_t>(now.tv_sec) * 1000000007ULL
                             ^ static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(::getpid()) << 32);
        for (unsigned char &byte : bytes) {
            // The top byte is taken because the low bits of such a generator repeat after short
            // cycles.
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            byte = static_cast<unsigned char>(seed >> 56);
        }
    }
    // Sets the version 4 and variant bits of a random UUID: 0xff becomes 0x4f in byte 6 and 0xbf
    // in byte 8.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    static const char hex[] = "0123456789abcdef";
    int out = 0;
    for (int i = 0; i < kUuidBytes; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 group the 32 digits as 8-4-4-4-12.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            id[out++] = '-';
        id[out++] = hex[bytes[i] >> 4];
        id[out++] = hex[bytes[i] & 0x0f];
    }
    id[out] = '\0';
}

bool writeDump(int signalNumber, const char *id)
{
    char path[kMaxPathBytes];
    std::size_t used = appendText(path, 0, sizeof(path), g_state.dumpPath);
    used = appendText(path, used, sizeof(path), "/");
    used = appendText(path, used, sizeof(path), id);
    used = appendText(path, used, sizeof(path), ".dmp");
    // appendText cuts silently at 4095 characters, so a full buffer may hold a shortened path and
    // is refused.
    if (used + 1 >= sizeof(path))
        return false;

    // The stack and the crash log's tail are the owner's only.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;

    char header[256];
    std::size_t size = appendText(header, 0, sizeof(header), "TARVO_CRASH_DUMP\r\nsignal:");
    size = appendNumber(header, size, sizeof(header), signalNumber);
    size = appendText(header, size, sizeof(header), "\r\npid:");
    size = appendNumber(header, size, sizeof(header), ::getpid());
    size = appendText(header, size, sizeof(header), "\r\ntime:");
    size = appendNumber(header, size, sizeof(header), static_cast<long long>(::time(nullptr)));
    size = appendText(header, size, sizeof(header), "\r\nbacktrace:\r\n");
    writeAll(fd, header, size);

    void *frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    // Writes straight to the descriptor, whereas backtrace_symbols would allocate from a heap that
    // may be damaged.
    backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
    return true;
}

// Sets the default action rather than the saved previous one, so that the signal raised again ends
// the process instead of entering a handler.
void restoreAndRaise(int signalNumber)
{
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signalNumber, &fallback, nullptr);
    // Delivered once this handler returns (the signal is blocked while it runs);
    // a hardware fault would also recur on return.
    ::raise(signalNumber);
}

void onCrashSignal(int signalNumber, siginfo_t *, void *)
{
    // exchange returns the old value in one atomic step, so a single thread sees false and goes on
    // to write.
    if (g_handling.exchange(true)) {
        // Another thread is writing the dump; the process ends when it is done.
        for (int i = 0; i < kOtherCrashWaitSeconds; ++i)
            ::sleep(1);
        restoreAndRaise(signalNumber);
        return;
    }
    if (g_installed.load()) {
        char id[kIdChars + 1];
        makeIdentifier(id);
        const bool succeeded = writeDump(signalNumber, id);
        if (g_state.callback)
            g_state.callback(g_state.dumpPath, id, g_state.context, nullptr, nullptr, succeeded);
    }
    restoreAndRaise(signalNumber);
}

} // namespace

CrashHandler::CrashHandler(const QString &dumpPath, MinidumpCallback callback, void *context)
{
    // A second object leaves the globals of the first alone, and its isInstalled() stays false.
    if (g_installed.load())
        return;

    const QByteArray path = QFile::encodeName(dumpPath);
    // The extra byte is for the NUL: 4095 bytes is the longest path accepted.
    if (path.size() + 1 > static_cast<int>(sizeof(g_state.dumpPath)))
        return;
    std::memset(g_state.dumpPath, 0, sizeof(g_state.dumpPath));
    std::memcpy(g_state.dumpPath, path.constData(), static_cast<std::size_t>(path.size()));
    g_state.callback = callback;
    g_state.context = context;

    // The first backtrace() loads the unwinder; doing it now keeps that out of
    // the signal handler.
    void *warmUp[1];
    backtrace(warmUp, 1);

    stack_t current = {};
    // After a stack overflow the handler needs another stack to run on. One that is already set
    // and has at least 256 KiB is kept. The setting belongs to the calling thread.
    if (::sigaltstack(nullptr, &current) == 0
        && ((current.ss_flags & SS_DISABLE) || current.ss_size < kAltStackSize)) {
        m_altStack = std::malloc(kAltStackSize);
        stack_t stack = {};
        stack.ss_sp = m_altStack;
        stack.ss_size = kAltStackSize;
        if (m_altStack && ::sigaltstack(&stack, nullptr) == 0) {
            m_ownsAltStack = true;
            g_state.previousStack = current;
        } else {
            std::free(m_altStack);
            m_altStack = nullptr;
        }
    }

    struct sigaction action = {};
    action.sa_sigaction = &onCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kHandledSignals)
        sigaddset(&action.sa_mask, signalNumber);
    for (int i = 0; i < kSignalCount; ++i)
        ::sigaction(kHandledSignals[i], &action, &g_state.previous[i]);

    g_handling.store(false);
    g_installed.store(true);
    m_installed = true;
}

CrashHandler::~CrashHandler()
{
    if (!m_installed)
        return;
    // The actions go back first, so that no new signal enters onCrashSignal while its stack is
    // being taken away.
    for (int i = 0; i < kSignalCount; ++i)
        ::sigaction(kHandledSignals[i], &g_state.previous[i], nullptr);
    g_installed.store(false);
    if (m_ownsAltStack) {
        stack_t previous = g_state.previousStack;
        if (previous.ss_flags & SS_DISABLE) {
            previous = {};
            previous.ss_flags = SS_DISABLE;
        }
        ::sigaltstack(&previous, nullptr);
        // Freed after sigaltstack has stopped using it, and not before.
        std::free(m_altStack);
    }
}
