#pragma once
// The node numbers of a feeder, ascending, and the index of each: a table
// by number where the numbers lie close together, else a binary search.
#include <QList>
#include <QVector>

#include <algorithm>

class NodeNumbers
{
public:
    // The distinct numbers among the starts and ends, ascending: marked in
    // the table by number where they lie close together, else sorted.
    void assign(const QVector<int> &starts, const QVector<int> &ends)
    {
        m_numbers.clear();
        m_direct.clear();
        const int count = starts.size() + ends.size();
        if (count == 0)
            return;
        int lo = starts.isEmpty() ? ends.first() : starts.first(), hi = lo;
        for (const QVector<int> *v : {&starts, &ends})
            for (int x : *v) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        m_min = lo;
        const qint64 range = qint64(hi) - lo + 1;
        if (range <= 4 * qint64(count) + 4096) {
            m_direct.fill(-1, int(range));
            int *direct = m_direct.data();
            for (const QVector<int> *v : {&starts, &ends})
                for (int x : *v)
                    direct[x - lo] = 0;
            m_numbers.reserve(count);
            for (int at = 0; at < int(range); ++at)
                if (direct[at] == 0) {
                    direct[at] = m_numbers.size();
                    m_numbers.append(lo + at);
                }
            return;
        }
        m_numbers.resize(count);
        std::copy(starts.begin(), starts.end(), m_numbers.begin());
        std::copy(ends.begin(), ends.end(), m_numbers.begin() + starts.size());
        std::sort(m_numbers.begin(), m_numbers.end());
        m_numbers.erase(std::unique(m_numbers.begin(), m_numbers.end()), m_numbers.end());
    }
    void clear()
    {
        m_numbers.clear();
        m_direct.clear();
    }
    int size() const { return m_numbers.size(); }
    bool contains(int number) const { return indexOf(number) >= 0; }
    // Index of the number, -1 when there is no such node.
    int indexOf(int number) const
    {
        if (!m_direct.isEmpty()) {
            const qint64 at = qint64(number) - m_min;
            return at >= 0 && at < m_direct.size() ? m_direct[int(at)] : -1;
        }
        const auto it = std::lower_bound(m_numbers.begin(), m_numbers.end(), number);
        return it != m_numbers.end() && *it == number ? int(it - m_numbers.begin()) : -1;
    }
    int value(int number, int missing = -1) const
    {
        const int i = indexOf(number);
        return i >= 0 ? i : missing;
    }
    const QVector<int> &numbers() const { return m_numbers; }
    QList<int> keys() const { return m_numbers.toList(); }

private:
    QVector<int> m_numbers;
    QVector<int> m_direct;  // index by number - m_min, -1 for none
    int m_min = 0;
};
