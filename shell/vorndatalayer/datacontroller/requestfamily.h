#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <type_traits>
#include <vector>

// Answers a callback with nothing but an error: every argument after the id
// is empty or zero, except a trailing int32_t, which carries `err`. (A few
// callbacks have no error argument; they get the empty answer alone.)
template <typename... Args>
void callBackWithError(const std::function<void(uint32_t, Args...)> &callBack, uint32_t id, int32_t err)
{
    if (!callBack)
        return;
    std::tuple<std::decay_t<Args>...> values{};
    if constexpr (sizeof...(Args) > 0) {
        using Last = std::tuple_element_t<sizeof...(Args) - 1, std::tuple<std::decay_t<Args>...>>;
        if constexpr (std::is_same_v<Last, int32_t>)
            std::get<sizeof...(Args) - 1>(values) = err;
    }
    std::apply([&](auto &...value) { callBack(id, value...); }, values);
}

// One family of pending requests: the request id mapped to what the caller
// asked and whom to call back. Ordered by id, so pushes and polls visit the
// entries in ascending id order.
class RequestFamilyBase
{
public:
    explicit RequestFamilyBase(bool clearedOnDisconnect)
        : m_clearedOnDisconnect(clearedOnDisconnect)
    {
    }
    virtual ~RequestFamilyBase() = default;
    RequestFamilyBase(const RequestFamilyBase &) = delete;
    RequestFamilyBase &operator=(const RequestFamilyBase &) = delete;

    virtual bool contains(uint32_t id) const = 0;
    // Drops the entry without calling it; whether there was one.
    virtual bool remove(uint32_t id) = 0;
    virtual void clear() = 0;
    virtual std::size_t size() const = 0;
    virtual std::vector<uint32_t> ids() const = 0;
    // Removes the entry and answers it with `err` alone; whether there was
    // one.
    virtual bool fail(uint32_t id, int32_t err) = 0;

    bool clearedOnDisconnect() const { return m_clearedOnDisconnect; }

private:
    bool m_clearedOnDisconnect;
};

// The request members of an entry that holds no arguments.
struct NoRequest
{
};

template <typename Request, typename CallBack>
struct StoredRequest
{
    Request request;
    CallBack callBack;
};

template <typename Entry>
class RequestFamilyOf : public RequestFamilyBase
{
public:
    using Map = std::map<uint32_t, Entry>;
    using RequestFamilyBase::RequestFamilyBase;

    bool contains(uint32_t id) const override { return entries.count(id) != 0; }
    bool remove(uint32_t id) override { return entries.erase(id) != 0; }
    void clear() override { entries.clear(); }
    std::size_t size() const override { return entries.size(); }
    bool fail(uint32_t id, int32_t err) override
    {
        const auto it = entries.find(id);
        if (it == entries.end())
            return false;
        // The callback may store or cancel entries; it runs after the erase.
        const auto callBack = std::move(it->second.callBack);
        entries.erase(it);
        callBackWithError(callBack, id, err);
        return true;
    }
    std::vector<uint32_t> ids() const override
    {
        std::vector<uint32_t> out;
        out.reserve(entries.size());
        for (const auto &entry : entries)
            out.push_back(entry.first);
        return out;
    }

    // Replaces an entry left under the same id (possible only after the id
    // counter wrapped) without calling it.
    void store(uint32_t id, Entry entry) { entries[id] = std::move(entry); }

    Map entries;
};

template <typename Request, typename CallBack>
using RequestFamily = RequestFamilyOf<StoredRequest<Request, CallBack>>;
