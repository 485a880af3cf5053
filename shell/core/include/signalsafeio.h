#pragma once

#include <cerrno>
#include <cstddef>

#include <unistd.h>

// Text and file output for code that runs inside a crash signal handler:
// no allocation, no locks, no stdio.
namespace SignalSafeIo {

// Appends `text` after `used` characters, keeping the buffer NUL-terminated.
inline std::size_t appendText(char *buffer, std::size_t used, std::size_t capacity, const char *text)
{
    while (*text && used + 1 < capacity)
        buffer[used++] = *text++;
    buffer[used] = '\0';
    return used;
}

// Appends `value` in decimal, keeping the buffer NUL-terminated.
inline std::size_t appendNumber(char *buffer, std::size_t used, std::size_t capacity, long long value)
{
    char digits[24];
    int count = 0;
    const bool negative = value < 0;
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                            : static_cast<unsigned long long>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude && count < 23);
    if (negative && used + 1 < capacity)
        buffer[used++] = '-';
    while (count > 0 && used + 1 < capacity)
        buffer[used++] = digits[--count];
    buffer[used] = '\0';
    return used;
}

inline void writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

} // namespace SignalSafeIo
