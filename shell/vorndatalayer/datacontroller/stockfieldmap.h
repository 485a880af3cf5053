#pragma once

#include "vorndatalayer_global.h"

#include <QList>
#include <QVarLengthArray>
#include <QVariant>

#include <cstdint>
#include <string>
#include <vector>

namespace VornData {

// The chosen values of one quote by field id, ordered by id, read like a map
// from id to variant. A reply of thousands of rows fills one per row, so the
// values sit in one flat array of (id, number) slots: no map node and no
// variant per value; a variant is made only when a value is read as one.
// Numbers keep their kind (double, signed or unsigned 64 or 32 bits); text
// is kept as UTF-8 and read as a QString.
class VORNDATALAYER_EXPORT StockFieldMap
{
public:
    enum class Kind : uint8_t { Double, Int64, UInt64, Int32, UInt32, Text };

    bool isEmpty() const { return m_slots.empty(); }
    int size() const { return static_cast<int>(m_slots.size()); }
    bool contains(int32_t fieldId) const { return find(fieldId) != nullptr; }
    QList<int32_t> keys() const;
    // An invalid variant for an id that holds nothing.
    QVariant value(int32_t fieldId) const;
    // The value as a double without a variant (text and absent ids give
    // `fallback`).
    double number(int32_t fieldId, double fallback) const;

    // An id already there is overwritten.
    void insertDouble(int32_t fieldId, double value);
    void insertInt64(int32_t fieldId, int64_t value);
    void insertUInt64(int32_t fieldId, uint64_t value);
    void insertInt32(int32_t fieldId, int32_t value);
    void insertUInt32(int32_t fieldId, uint32_t value);
    void insertText(int32_t fieldId, const std::string &utf8);

    void reserve(int count) { m_slots.reserve(count > 0 ? count : 0); }
    void clear();

private:
    struct Slot
    {
        int32_t id;
        Kind kind;
        union {
            double d;
            int64_t s;
            uint64_t u;
        };
    };
    const Slot *find(int32_t fieldId) const;
    Slot &slotFor(int32_t fieldId, Kind kind);

    // A row asks for a handful of fields: those sit in place, without an
    // allocation per row.
    QVarLengthArray<Slot, 8> m_slots;
    const std::string &text(size_t index) const
    {
        return index < kInlineTexts ? m_texts[index] : m_moreTexts[index - kInlineTexts];
    }

    // Text values, indexed by the slot's `u`. A quote has at most two, kept
    // in place: no allocation per row for them.
    static constexpr size_t kInlineTexts = 2;
    std::string m_texts[kInlineTexts];
    size_t m_textCount = 0;
    std::vector<std::string> m_moreTexts;
};

} // namespace VornData
