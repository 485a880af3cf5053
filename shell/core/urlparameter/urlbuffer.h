#pragma once

// A heap array owned by one object; values of CUrlParameter are handed out
// as copies in one of these.
template <typename T>
class _buffer_base
{
public:
    explicit _buffer_base(int count)
        : m_data(new T[count > 0 ? count : 0]())
        , m_count(count > 0 ? count : 0)
    {
    }

    virtual ~_buffer_base() { delete[] m_data; }

    _buffer_base(const _buffer_base &) = delete;
    _buffer_base &operator=(const _buffer_base &) = delete;

    T *data() { return m_data; }
    const T *data() const { return m_data; }
    int size() const { return m_count; }

protected:
    T *m_data;
    int m_count;
};

template <typename T>
class _buffer : public _buffer_base<T>
{
public:
    explicit _buffer(int count)
        : _buffer_base<T>(count)
    {
    }
};
