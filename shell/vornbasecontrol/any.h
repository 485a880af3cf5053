/*
 * Stores a value of a type chosen at run time by hiding it behind a small virtual base. The
 * pointer owns the value and the type index records what it is; the two must change together, with
 * a null pointer paired with void. Copies clone the value, moves hand over the pointer, and
 * AnyCast() checks the index before its static_cast.
 */
#pragma once

#include <memory>
#include <typeindex>
#include <typeinfo>
#include <type_traits>
#include <utility>

class AnyBadCast : public std::bad_cast
{
public:
    const char *what() const noexcept override { return "bad cast"; }
};

// Holds one value of any copyable type; read back only as the type it holds.
class Any
{
public:
    struct Base
    {
        // Virtual because the value is deleted through a Base pointer.
        virtual ~Base() = default;
        virtual std::unique_ptr<Base> Clone() const = 0;
    };

    template <typename T>
    struct Derived : Base
    {
        template <typename U>
        explicit Derived(U &&value)
            : m_value(std::forward<U>(value))
        {
        }
        std::unique_ptr<Base> Clone() const override { return std::make_unique<Derived<T>>(m_value); }

        T m_value;
    };

    Any()
        : m_tpIndex(typeid(void))
    {
    }

    // Any itself is excluded, or copying a non-const Any would pick this template over the copy
    // constructor and wrap one Any inside another. The stored type is the decayed one: the literal
    // "ab" is held as const char *, not as an array.
    template <typename U, typename = std::enable_if_t<!std::is_same<std::decay_t<U>, Any>::value>>
    Any(U &&value)
        : m_ptr(std::make_unique<Derived<std::decay_t<U>>>(std::forward<U>(value)))
        , m_tpIndex(typeid(std::decay_t<U>))
    {
    }

    Any(const Any &other)
        : m_ptr(other.Clone())
        , m_tpIndex(other.m_tpIndex)
    {
    }

    Any(Any &&other) noexcept
        : m_ptr(std::move(other.m_ptr))
        , m_tpIndex(other.m_tpIndex)
    {
        other.m_tpIndex = std::type_index(typeid(void));
    }

    Any &operator=(const Any &other)
    {
        // Two objects never own the same value, so equal pointers mean self-assignment or two
        // empty objects.
        if (m_ptr == other.m_ptr)
            return *this;
        // The clone is finished before the old value is released, so a copy that throws leaves
        // this object unchanged.
        m_ptr = other.Clone();
        m_tpIndex = other.m_tpIndex;
        return *this;
    }

    Any &operator=(Any &&other) noexcept
    {
        if (this != &other) {
            m_ptr = std::move(other.m_ptr);
            m_tpIndex = other.m_tpIndex;
            other.m_tpIndex = std::type_index(typeid(void));
        }
        return *this;
    }

    bool IsNull() const { return !m_ptr; }

    template <typename U>
    bool Is() const
    {
        return m_tpIndex == std::type_index(typeid(U));
    }

    template <typename U>
    U &AnyCast()
    {
        // The type must match exactly, with no conversion: an object holding the int 5 throws for
        // AnyCast<long>().
        if (!Is<U>() || !m_ptr)
            throw AnyBadCast();
        return static_cast<Derived<U> *>(m_ptr.get())->m_value;
    }

    template <typename U>
    const U &AnyCast() const
    {
        if (!Is<U>() || !m_ptr)
            throw AnyBadCast();
        return static_cast<const Derived<U> *>(m_ptr.get())->m_value;
    }

private:
    std::unique_ptr<Base> Clone() const { return m_ptr ? m_ptr->Clone() : nullptr; }

    std::unique_ptr<Base> m_ptr;
    std::type_index m_tpIndex;
};
