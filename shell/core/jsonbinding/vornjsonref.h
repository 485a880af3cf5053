#pragma once

#include <functional>
#include <utility>

// A value read from a record, written back under its key when the handle is
// released (destroyed or release() called), whether it changed or not.
// Copying or moving hands the write-back to the new holder, so the value is
// written once.
template <typename T>
class VALUE_REF
{
public:
    using WriteBack = std::function<void(const T &)>;

    VALUE_REF(const T &value, WriteBack writeBack)
        : m_value(value)
        , m_writeBack(std::move(writeBack))
    {
    }
    VALUE_REF(const VALUE_REF &other)
        : m_value(other.m_value)
        , m_writeBack(other.takeWriteBack())
    {
    }
    VALUE_REF(VALUE_REF &&other)
        : m_value(std::move(other.m_value))
        , m_writeBack(other.takeWriteBack())
    {
    }
    VALUE_REF &operator=(const VALUE_REF &other)
    {
        if (this != &other) {
            release();
            m_value = other.m_value;
            m_writeBack = other.takeWriteBack();
        }
        return *this;
    }
    VALUE_REF &operator=(const T &value)
    {
        m_value = value;
        return *this;
    }
    ~VALUE_REF() { release(); }

    const T &get() const { return m_value; }
    T &get() { return m_value; }
    void set(const T &value) { m_value = value; }
    operator const T &() const { return m_value; }
    T &operator*() { return m_value; }
    T *operator->() { return &m_value; }
    bool holdsWriteBack() const { return static_cast<bool>(m_writeBack); }

    void release()
    {
        if (!m_writeBack)
            return;
        WriteBack writeBack = takeWriteBack();
        writeBack(m_value);
    }

private:
    WriteBack takeWriteBack() const
    {
        WriteBack out = std::move(m_writeBack);
        m_writeBack = nullptr;
        return out;
    }

    T m_value;
    mutable WriteBack m_writeBack;
};
