#pragma once
// A set of graphics items held in one open table (no allocation per item):
// what a move of many items keeps of them (thousands per key step), where a
// QSet would allocate and free a node for each.
#include <QtGlobal>

#include <vector>

class QGraphicsItem;

class ItemSet
{
public:
    ItemSet() = default;
    ItemSet(std::initializer_list<const QGraphicsItem *> items)
    {
        for (const QGraphicsItem *i : items)
            insert(i);
    }
    template <class It> ItemSet(It begin, It end)
    {
        reserve(int(end - begin));
        for (; begin != end; ++begin)
            insert(*begin);
    }

    void reserve(int n)
    {
        size_t want = 16;
        while (want < 2 * size_t(n > 0 ? n : 0))
            want *= 2;
        if (want > m_Slots.size())
            grow(want);
    }
    // True when the item was not in the set yet.
    bool insert(const QGraphicsItem *item)
    {
        if (!item)
            return false;
        if (2 * (m_Size + 1) > m_Slots.size())
            grow(m_Slots.empty() ? 16 : 2 * m_Slots.size());
        const size_t at = slotOf(item);
        if (m_Slots[at] == item)
            return false;
        m_Slots[at] = item;
        ++m_Size;
        return true;
    }
    bool contains(const QGraphicsItem *item) const
    {
        return item && !m_Slots.empty() && m_Slots[slotOf(item)] == item;
    }
    int size() const { return int(m_Size); }
    bool isEmpty() const { return m_Size == 0; }
    void clear()
    {
        m_Slots.clear();
        m_Size = 0;
    }
    // Calls f(item) for every item, in no particular order.
    template <class F> void forEach(F f) const
    {
        for (const QGraphicsItem *i : m_Slots)
            if (i)
                f(i);
    }
    void unite(const ItemSet &other)
    {
        reserve(int(m_Size) + other.size());
        other.forEach([this](const QGraphicsItem *i) { insert(i); });
    }

private:
    static size_t mix(const QGraphicsItem *item)
    {
        quint64 k = quint64(reinterpret_cast<quintptr>(item)) * 0x9E3779B97F4A7C15ull;
        return size_t(k ^ (k >> 31));
    }
    size_t slotOf(const QGraphicsItem *item) const
    {
        const size_t mask = m_Slots.size() - 1;
        size_t s = mix(item) & mask;
        while (m_Slots[s] && m_Slots[s] != item)
            s = (s + 1) & mask;
        return s;
    }
    void grow(size_t count)
    {
        std::vector<const QGraphicsItem *> old;
        old.swap(m_Slots);
        m_Slots.assign(count, nullptr);
        m_Size = 0;
        for (const QGraphicsItem *i : old)
            if (i)
                insert(i);
    }

    std::vector<const QGraphicsItem *> m_Slots;   // a power of two, at most half taken
    size_t m_Size = 0;
};
