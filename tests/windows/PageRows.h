#pragma once
// The rows of a report page as the user reads them: the text of every cell
// of every data row (header rows left out), line breaks as "\n".
#include "HtmlReport.h"
#include "TestEnv.h"

#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QVector>

namespace pagerows {

inline QVector<QStringList> rows(const QString &html)
{
    QVector<QStringList> out;
    static const QRegularExpression row("<tr[^>]*>(.*?)</tr>",
                                        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cell("<td[^>]*>(.*?)</td>",
                                         QRegularExpression::DotMatchesEverythingOption);
    auto it = row.globalMatch(html);
    while (it.hasNext()) {
        const QString r = it.next().captured(1);
        QStringList cells;
        auto ct = cell.globalMatch(r);
        while (ct.hasNext())
            cells << QTextDocumentFragment::fromHtml(ct.next().captured(1))
                         .toPlainText()
                         .replace(QChar::LineSeparator, '\n')
                         .replace(QChar::ParagraphSeparator, '\n')
                         .trimmed();
        if (!cells.isEmpty())
            out << cells;
    }
    return out;
}

// The names in the first cells of a page's rows.
inline QStringList names(const QString &html)
{
    QStringList out;
    for (const QStringList &r : rows(html))
        out << r.value(0);
    return out;
}

// The first of the names that the page's rows do not show: those of marked
// with mark after them, those of plain as they are; empty when all are there.
inline QString unshown(const QString &html, const QStringList &marked, const QStringList &plain,
                       const QString &mark)
{
    const QStringList shown = names(html);
    for (const QString &n : marked)
        if (!shown.contains(n + mark))
            return n + mark;
    for (const QString &n : plain)
        if (!shown.contains(n))
            return n;
    return QString();
}

// The page of a report title in the working directory of env.
inline QString page(const TestEnv &env, const QString &title)
{
    return QString::fromUtf8(env.readFile("html/" + reportPageName(title) + ".html"));
}

} // namespace pagerows
