/*
 * Stores field values in an array kept sorted by id, so look-ups are binary searches and listing
 * the ids needs no sort. Each insert goes through slotFor, which finds or makes the slot and sets
 * its kind; the caller then writes the union member belonging to that kind. Readers switch on the
 * kind first, because it alone tells which union member is valid. Text lives outside the slots,
 * which hold its index.
 */
#include "datacontroller/stockfieldmap.h"

#include <QString>

#include <algorithm>

namespace VornData {

const StockFieldMap::Slot *StockFieldMap::find(int32_t fieldId) const
{
    const auto it = std::lower_bound(m_slots.begin(), m_slots.end(), fieldId,
                                     [](const Slot &slot, int32_t id) { return slot.id < id; });
    return it != m_slots.end() && it->id == fieldId ? &*it : nullptr;
}

// Ids mostly come in ascending order, so the common case appends.
StockFieldMap::Slot &StockFieldMap::slotFor(int32_t fieldId, Kind kind)
{
    // With ids 3 and 20 present, 35 is appended, while 9 is inserted before 20. The returned
    // reference is good until the next insertion, which may move the slots.
    if (m_slots.empty() || m_slots.back().id < fieldId) {
        m_slots.push_back(Slot{fieldId, kind, {0.0}});
        return m_slots.back();
    }
    auto it = std::lower_bound(m_slots.begin(), m_slots.end(), fieldId,
                               [](const Slot &slot, int32_t id) { return slot.id < id; });
    if (it == m_slots.end() || it->id != fieldId)
        it = m_slots.insert(it, Slot{fieldId, kind, {0.0}});
    // An existing id may change kind; the caller must write the matching union member straight
    // away.
    it->kind = kind;
    return *it;
}

QList<int32_t> StockFieldMap::keys() const
{
    QList<int32_t> ids;
    ids.reserve(size());
    for (const Slot &slot : m_slots)
        ids.append(slot.id);
    return ids;
}

QVariant StockFieldMap::value(int32_t fieldId) const
{
    const Slot *slot = find(fieldId);
    if (!slot)
        return QVariant();
    switch (slot->kind) {
    case Kind::Double:
        return slot->d;
    case Kind::Int64:
        return static_cast<qlonglong>(slot->s);
    case Kind::UInt64:
        return static_cast<qulonglong>(slot->u);
    case Kind::Int32:
        // 32-bit values are held in the 64-bit members, so they are narrowed here to give a
        // variant of the original width.
        return static_cast<int>(slot->s);
    case Kind::UInt32:
        return static_cast<uint>(slot->u);
    case Kind::Text: {
        const std::string &utf8 = text(static_cast<size_t>(slot->u));
        return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
    }
    }
    return QVariant();
}

double StockFieldMap::number(int32_t fieldId, double fallback) const
{
    const Slot *slot = find(fieldId);
    if (!slot)
        return fallback;
    switch (slot->kind) {
    case Kind::Double:
        return slot->d;
    case Kind::Int64:
    case Kind::Int32:
        // Integers beyond 2^53 are rounded, as a double cannot hold them exactly.
        return static_cast<double>(slot->s);
    case Kind::UInt64:
    case Kind::UInt32:
        return static_cast<double>(slot->u);
    case Kind::Text:
        return fallback;
    }
    return fallback;
}

void StockFieldMap::insertDouble(int32_t fieldId, double value)
{
    slotFor(fieldId, Kind::Double).d = value;
}

void StockFieldMap::insertInt64(int32_t fieldId, int64_t value)
{
    slotFor(fieldId, Kind::Int64).s = value;
}

void StockFieldMap::insertUInt64(int32_t fieldId, uint64_t value)
{
    slotFor(fieldId, Kind::UInt64).u = value;
}

void StockFieldMap::insertInt32(int32_t fieldId, int32_t value)
{
    slotFor(fieldId, Kind::Int32).s = value;
}

void StockFieldMap::insertUInt32(int32_t fieldId, uint32_t value)
{
    slotFor(fieldId, Kind::UInt32).u = value;
}

void StockFieldMap::insertText(int32_t fieldId, const std::string &utf8)
{
    const Slot *existing = find(fieldId);
    // Overwriting text reuses its place, so repeated inserts under one id do not use up the inline
    // strings.
    if (existing && existing->kind == Kind::Text) {
        const auto index = static_cast<size_t>(existing->u);
        if (index < kInlineTexts)
            m_texts[index] = utf8;
        else
            m_moreTexts[index - kInlineTexts] = utf8;
        return;
    }
    // The first two texts get indexes 0 and 1 in m_texts; the third gets 2 and lands in
    // m_moreTexts[0]. A text whose id later becomes a number keeps its place until clear().
    const size_t index = m_textCount++;
    if (index < kInlineTexts)
        m_texts[index] = utf8;
    else
        m_moreTexts.push_back(utf8);
    slotFor(fieldId, Kind::Text).u = index;
}

void StockFieldMap::clear()
{
    m_slots.clear();
    for (std::string &text : m_texts)
        text.clear();
    m_textCount = 0;
    m_moreTexts.clear();
}

} // namespace VornData
