/*
 * Turns the rows of a section table into plain records, walks them from the head sections and
 * lists what is wrong with the topology. Repeated rows are dropped first, then one walk turns each
 * reached section to point away from its head and notes its parent, and a second walk finds which
 * sections are fed. The final pass relies on those directions, so the steps can't be reordered.
 * The table wrapper reads the cells, logs the messages and reports whether there were any.
 */
#include "SectionCheck.h"

#include "ReportFiles.h"
#include "SectionFlags.h"
#include "UiSeam.h"

#include <QTableWidget>

#include <QHash>
#include <QSet>

#include <algorithm>

// Blanks around the number are ignored; an empty text or "2.5" gives 0.
int checkInt(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

namespace {

QString num(int v)
{
    return QString::number(v);
}

// Level-by-level walk from one head section: every section not yet reached
// that touches the end node of a section of the current level takes the next
// level, sections and candidates in table order.
template <typename Take>
void walkFrom(int head, QVector<CheckSection> &s, QVector<int> &level,
              const QHash<int, QVector<int>> &byNode, Take take)
{
    // In level, -1 marks a section not reached yet; the caller sets the head to 0 before the walk.
    QVector<int> current{head};
    int lv = 0;
    while (!current.isEmpty()) {
        // Restores table order, since next was filled in the order of the feeding sections.
        std::sort(current.begin(), current.end());
        QVector<int> next;
        for (int k : qAsConst(current)) {
            if (level[k] != lv)
                continue;
            const int w = s[k].b;
            const auto it = byNode.constFind(w);
            if (it == byNode.constEnd())
                continue;
            for (int l : *it) {
                if (level[l] != -1)
                    continue;
                // byNode is built before the walks and take may swap a section's ends, but a swap
                // keeps both nodes, so the index stays valid.
                if (s[l].a != w && s[l].b != w)
                    continue;
                // A refused section keeps level -1 and may still be reached from another section.
                if (!take(k, l, w))
                    continue;
                level[l] = lv + 1;
                next.append(l);
            }
        }
        current = next;
        ++lv;
    }
}

} // namespace

QStringList checkSections(const QVector<CheckSection> &rows, bool feeder)
{
    // drop repeated sections
    QVector<CheckSection> s;
    QSet<QPair<int, int>> same, reversible;
    for (const CheckSection &r : rows) {
        if (same.contains({r.a, r.b}) || reversible.contains({r.b, r.a}))
            continue;
        s.append(r);
        same.insert({r.a, r.b});
        if (!feeder || r.kind == 1)
            reversible.insert({r.a, r.b});
    }
    const int n = s.size();

    // sections by either node, in table order
    QHash<int, QVector<int>> byNode;
    for (int i = 0; i < n; ++i) {
        byNode[s[i].a].append(i);
        // A section with the same node at both ends is indexed once, so that it is not listed
        // twice under that node.
        if (s[i].b != s[i].a)
            byNode[s[i].b].append(i);
    }

    // orientation away from the heads
    QVector<int> orient(n, -1), parent(n, -1), energ(n, -1);
    for (int h = 0; h < n; ++h) {
        if (s[h].a >= 1)
            continue;
        orient[h] = 0;
        walkFrom(h, s, orient, byNode, [&](int k, int l, int w) {
            parent[l] = k;
            // Makes a the feeding end: with head 0-1, a row 2-1 is reached through node 1 and
            // becomes 1-2.
            if (s[l].b == w)
                std::swap(s[l].a, s[l].b);
            return true;
        });
    }
    // energised sections
    for (int h = 0; h < n; ++h) {
        if (s[h].a >= 1)
            continue;
        energ[h] = 0;
        walkFrom(h, s, energ, byNode, [&](int, int l, int) { return s[l].off == 0; });
    }

    // With 0-1 on, 1-2 off and 2-3 on, only 2-3 is reported, by its node 3: its parent 1-2 was
    // refused by the second walk.
    QStringList msg;
    // sections behind a switched-off one (sections never reached from a head
    // have no parent; they are reported below when unconnected)
    for (int i = 0; i < n; ++i)
        if (s[i].off == 0 && energ[i] == -1 && parent[i] >= 0 && energ[parent[i]] == -1)
            msg << "*** Узел " + num(s[i].b) + " находится за отключенным участком";

    QHash<int, QVector<int>> startsAt, endsAt;  // sections that are not off
    QSet<int> anyEnd;
    for (int j = 0; j < n; ++j) {
        // Ends of switched-off sections count here too, so a section behind one is not also
        // reported as unconnected.
        anyEnd.insert(s[j].b);
        if (s[j].off == 1)
            continue;
        startsAt[s[j].a].append(j);
        endsAt[s[j].b].append(j);
    }

    bool headFound = false, allOff = true;
    for (int i = 0; i < n; ++i) {
        if (s[i].off == 1)
            continue;
        allOff = false;
        const int a = s[i].a, b = s[i].b;
        if (a == b)
            msg << "*** Участок " + num(a) + "-" + num(b) + " повторяется узел";
        // Every section that is on and touches this one, itself included through endsAt(b); one
        // section can come from several lists, hence the sort and unique.
        QVector<int> js = startsAt.value(b) + endsAt.value(a) + endsAt.value(b);
        std::sort(js.begin(), js.end());
        js.erase(std::unique(js.begin(), js.end()), js.end());
        int c1 = 0, c2 = 0, c3 = 0;
        for (int j : qAsConst(js)) {
            const QString ring = "*** Участок " + num(s[j].a) + "-" + num(s[j].b);
            if (s[j].a == b)
                ++c1;
            if (s[j].b == a && ++c2 == 2)
                msg << ring + " образует кольцо";
            // The section itself is one of those ending at b, so a count of 2 means a second feed.
            // In 0-1, 1-2, 1-3, 2-3 the last two both end at 3, and 2-3 is named once for each of
            // them.
            if (s[j].b == b && ++c3 == 2)
                msg << ring + " образует кольцо";
            if (feeder && s[i].kind == 2 && s[j].a == b)
                msg << ring + " присоединен к трансформаторной ветви";
        }
        // A transformer starting at b counts in c1 as well, so only a line with nothing switched
        // on after it gets this warning.
        if (feeder && c1 == 0 && s[i].kind == 1)
            msg << "Предупреждение: Линия " + num(a) + "-" + num(b) + " - тупиковая линия без ТП";
        if (a == 0) {
            if (headFound)
                msg << "*** Участок 0 -" + num(b) + " повторяется головной участок";
            headFound = true;
        } else if (!anyEnd.contains(a)) {
            msg << "*** Узел " + num(a) + " не связан с остальной схемой фидера";
        }
    }
    // allOff stays true only when no section is switched on, which picks the milder message.
    if (!headFound)
        msg << (allOff ? QString("Предупреждение: Фидер отключен")
                       : QString("*** Головной участок не найден или отключен"));
    return msg;
}

bool checkTableSections(const QTableWidget *table, int colA, int colB, int colKind, int colOff,
                        bool feeder)
{
    if (table->rowCount() == 0) {
        ShowWarning("Предупреждение", "Для фидера не заведены участки");
        return true;
    }
    auto cell = [table](int row, int col) {
        const QTableWidgetItem *it = table->item(row, col);
        return it ? it->text() : QString();
    };
    const QString offFlag = feeder ? QStringLiteral("podkt") : QStringLiteral("otkl");
    QVector<CheckSection> rows;
    rows.reserve(table->rowCount());
    for (int r = 0; r < table->rowCount(); ++r) {
        CheckSection s;
        // A blank start cell reads 0, so its row counts as a head section.
        s.a = checkInt(cell(r, colA));
        s.b = checkInt(cell(r, colB));
        if (colKind >= 0)
            s.kind = checkInt(cell(r, colKind));
        s.off = sectionFlagSet(offFlag, cell(r, colOff)) ? 1 : 0;
        rows << s;
    }
    const QStringList messages = checkSections(rows, feeder);
    // Warnings count like errors: a lone dead-end line already makes the result true.
    if (messages.isEmpty())
        return false;
    SaveLog("Ошибки в участках фидера.log", messages);
    return true;
}
