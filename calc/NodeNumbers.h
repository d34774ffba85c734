#pragma once
// The node numbers of a feeder, ascending, and the index of each: a table
// by number where the numbers lie close together, else a binary search.
#include <QList>
#include <QVector>

#include <algorithm>

class NodeNumbers
{
public:
    // The distinct numbers among the starts and ends, ascending.
    void assign(const QVector<int> &starts, const QVector<int> &ends)
    {
        m_numbers.resize(starts.size() + ends.size());
        std::copy(starts.begin(), starts.end(), m_numbers.begin());
        std::copy(ends.begin(), ends.end(), m_numbers.begin() + starts.size());
        std::sort(m_numbers.begin(), m_numbers.end());
        m_numbers.erase(std::unique(m_numbers.begin(), m_numbers.end()), m_numbers.end());
        m_direct.clear();
        if (m_numbers.isEmpty())
            return;
        m_min = m_numbers.first();
        const qint64 range = qint64(m_numbers.last()) - m_min + 1;
        if (range <= 4 * qint64(m_numbers.size()) + 4096) {
            m_direct.fill(-1, int(range));
            for (int i = 0; i < m_numbers.size(); ++i)
                m_direct[m_numbers[i] - m_min] = i;
        }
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
