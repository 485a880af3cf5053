#pragma once

#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <utility>

// An array of records of class R taken from a record. The holder reads and
// changes array() directly; index access gives an element handle whose
// release writes the element back into this handle, and this handle's
// release writes the array back into the record it came from. Release the
// element handles before their array handle. A handle refers to the array
// handle (or record) it came from by address, which must outlive it.
template <typename R>
class VornJsonArray
{
public:
    using WriteBack = std::function<void(const VornJsonArray &)>;

    class NODE_REF : public R
    {
    public:
        using WriteBack = std::function<void(int, const R &)>;

        NODE_REF(const R &record, int index, WriteBack writeBack)
            : R(record)
            , m_index(index)
            , m_writeBack(std::move(writeBack))
        {
        }
        NODE_REF(const NODE_REF &other)
            : R(other)
            , m_index(other.m_index)
            , m_writeBack(other.takeWriteBack())
        {
        }
        NODE_REF(NODE_REF &&other)
            : R(other)
            , m_index(other.m_index)
            , m_writeBack(other.takeWriteBack())
        {
        }
        // Replaces the record (its object and its fallback); the index and
        // the write-back stay.
        NODE_REF &operator=(const R &record)
        {
            R::operator=(record);
            return *this;
        }
        NODE_REF &operator=(const NODE_REF &other)
        {
            R::operator=(other);
            return *this;
        }
        ~NODE_REF() override { release(); }

        int index() const { return m_index; }
        bool holdsWriteBack() const { return static_cast<bool>(m_writeBack); }

        void release()
        {
            if (!m_writeBack)
                return;
            WriteBack writeBack = takeWriteBack();
            writeBack(m_index, *this);
        }

    private:
        WriteBack takeWriteBack() const
        {
            WriteBack out = std::move(m_writeBack);
            m_writeBack = nullptr;
            return out;
        }

        int m_index = -1;
        mutable WriteBack m_writeBack;
    };

    VornJsonArray() = default;
    VornJsonArray(const VornJsonArray &other)
        : m_array(other.m_array)
        , m_fallback(other.m_fallback)
        , m_writeBack(other.takeWriteBack())
    {
    }
    VornJsonArray(VornJsonArray &&other)
        : m_array(std::move(other.m_array))
        , m_fallback(other.m_fallback)
        , m_writeBack(other.takeWriteBack())
    {
    }
    VornJsonArray &operator=(const VornJsonArray &other)
    {
        if (this != &other) {
            release();
            m_array = other.m_array;
            m_fallback = other.m_fallback;
            m_writeBack = other.takeWriteBack();
        }
        return *this;
    }
    ~VornJsonArray() { release(); }

    QJsonArray &array() { return m_array; }
    const QJsonArray &array() const { return m_array; }
    int size() const { return m_array.size(); }

    VornJsonArray *fallbackArray() const { return m_fallback; }
    void setFallbackArray(VornJsonArray *fallback) { m_fallback = fallback; }
    void setWriteBack(WriteBack writeBack) { m_writeBack = std::move(writeBack); }
    bool holdsWriteBack() const { return static_cast<bool>(m_writeBack); }

    NODE_REF operator[](int i)
    {
        auto writeBack = [this](int index, const R &record) { storeElement(index, record); };
        if (i >= 0 && i < m_array.size())
            return NODE_REF(R(m_array.at(i).toObject()), i, writeBack);
        if (m_fallback && i >= 0 && i < m_fallback->m_array.size())
            return NODE_REF(R(m_fallback->m_array.at(i).toObject()), i, writeBack);
        return NODE_REF(R(), i, writeBack);
    }

    void release()
    {
        if (!m_writeBack)
            return;
        WriteBack writeBack = takeWriteBack();
        writeBack(*this);
    }

private:
    void storeElement(int index, const R &record)
    {
        if (index >= 0 && index < m_array.size())
            m_array.replace(index, record.toJsonObject());
        else
            m_array.append(record.toJsonObject());
    }

    WriteBack takeWriteBack() const
    {
        WriteBack out = std::move(m_writeBack);
        m_writeBack = nullptr;
        return out;
    }

    QJsonArray m_array;
    VornJsonArray *m_fallback = nullptr;
    mutable WriteBack m_writeBack;
};
