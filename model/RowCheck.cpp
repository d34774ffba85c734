#include "RowCheck.h"
#include "XmlScan.h"

#include <QHash>
#include <QRegularExpression>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>

#include <cmath>

namespace {

enum class Kind { Key, Number, Whole, Flag };

struct Rule {
    const char *column;
    Kind kind;
    double min = 0;
    double max = 0;
};

// Bounds: the widest range of the column's editors (table delegates, window
// fields), now or before (the 0.4 kV lengths were taken up to 9999.999 km and
// 999999 m: a model saved then still imports); the calculated columns
// (ener04, dola04r) the engine's own bound.
const double kCalc = 1e15;

const QHash<QString, QVector<Rule>> &rules()
{
    static const QHash<QString, QVector<Rule>> all = [] {
        const Rule npes{"npes", Kind::Key}, nres{"nres", Kind::Key}, nzp{"nzp", Kind::Key},
            nfid{"nfid", Kind::Key}, nlin{"nlin", Kind::Key};
        QHash<QString, QVector<Rule>> r;
        r["pes"] = {npes};
        r["res"] = {npes, nres, {"ind_t", Kind::Flag}, {"temp", Kind::Number, -50, 60}};
        r["zentr"] = {npes,
                      nres,
                      nzp,
                      {"ener_stor", Kind::Number, -999999, 999999},
                      {"tg_zp", Kind::Number, 0, 2},
                      {"unom", Kind::Number, 0, 25},
                      {"umax", Kind::Number, 0, 25},
                      {"umin", Kind::Number, 0, 25},
                      {"k_zapol", Kind::Number, 0, 1},
                      {"k_for", Kind::Number, 1, 3},
                      {"k_min", Kind::Number, 0, 1},
                      {"tip_ras", Kind::Whole, 1, 3},
                      {"nom_graf", Kind::Whole, 0, 99},
                      {"TKZ", Kind::Number, 0, 99999}};
        r["fider"] = {npes,
                      nres,
                      nzp,
                      nfid,
                      {"podkl", Kind::Number, 0, 99999.999},
                      {"enerp", Kind::Number, 0, 999999},
                      {"ener04", Kind::Number, -kCalc, kCalc},
                      {"ras_doli", Kind::Whole, 0, 4},
                      {"tg_fid", Kind::Number, 0, 2},
                      {"k_zapol", Kind::Number, 0, 1},
                      {"k_min", Kind::Number, 0, 1},
                      {"dola04", Kind::Number, 0, 100},
                      {"dola04r", Kind::Number, -kCalc, kCalc},
                      {"nom_graf", Kind::Whole, 0, 99},
                      {"sost", Kind::Flag},
                      {"v_fid", Kind::Flag},
                      {"ind_tg", Kind::Flag},
                      {"ind_graf", Kind::Flag},
                      {"ener_gol", Kind::Flag},
                      {"k_for", Kind::Number, 1, 3}};
        r["uch_fid"] = {npes,
                        nres,
                        nzp,
                        nfid,
                        {"nyzln", Kind::Whole, 0, 99999999},
                        {"nyzlk", Kind::Whole, 0, 99999999},
                        {"tip_el", Kind::Whole, 1, 2},
                        {"dl", Kind::Number, 0, 99.99},
                        {"tip_nagr", Kind::Whole, 0, 3},
                        {"nagr", Kind::Number, -999999, 999999},
                        {"tg_tp", Kind::Number, 0, 3},
                        {"tip_graf", Kind::Whole, 0, 99},
                        {"kbal", Kind::Flag},
                        {"uchet_top", Kind::Flag},
                        {"podkt", Kind::Flag},
                        {"podkn", Kind::Flag},
                        {"ind_tg", Kind::Flag},
                        {"ind_graf", Kind::Flag}};
        r["fider04"] = {npes,
                        nres,
                        nzp,
                        nfid,
                        nlin,
                        {"nomtp", Kind::Whole, 0, 999},
                        {"tip_lin", Kind::Whole, 1, 4},
                        {"kol_vo", Kind::Whole, 0, 999},
                        {"dlina", Kind::Number, 0, 9999.999},
                        {"dlina3f", Kind::Number, 0, 9999.999},
                        {"dlina1f", Kind::Number, 0, 9999.999},
                        {"f_faz", Kind::Whole, 0, 999},
                        {"d_n", Kind::Number, 0, 1},
                        {"d_rasp", Kind::Number, 0, 1},
                        {"k_zap", Kind::Number, 0, 1},
                        {"tg", Kind::Number, 0, 1},
                        {"wp", Kind::Number, -999999, 999999}};
        r["uch_04"] = {npes,
                       nres,
                       nzp,
                       nfid,
                       nlin,
                       {"nyzln", Kind::Whole, 0, 999999},
                       {"nyzlk", Kind::Whole, 0, 999999},
                       {"dl", Kind::Number, 0, 999999},
                       {"tip_nagr", Kind::Flag},
                       {"wa", Kind::Number, 0, 999999},
                       {"wb", Kind::Number, 0, 999999},
                       {"wc", Kind::Number, 0, 999999},
                       {"otkl", Kind::Flag}};
        return r;
    }();
    return all;
}

const QStringList *schemaOf(const QString &base)
{
    static const QHash<QString, const QStringList *> lists{
        {"pes", &attrPES},       {"res", &attrRES},         {"zentr", &attrZP},
        {"fider", &attrFid},     {"uch_fid", &attrUchFid},  {"fider04", &attrFid04},
        {"uch_04", &attrUch04}};
    return lists.value(base, nullptr);
}

// The rules of a table with their columns found once.
struct ColumnRule {
    Rule rule;
    int column = -1;
};

const QVector<ColumnRule> &columnRules(const QString &base)
{
    static const QHash<QString, QVector<ColumnRule>> all = [] {
        QHash<QString, QVector<ColumnRule>> out;
        for (auto it = rules().constBegin(); it != rules().constEnd(); ++it) {
            const QStringList *attrs = schemaOf(it.key());
            QVector<ColumnRule> &list = out[it.key()];
            for (const Rule &r : it.value())
                list.append({r, attrs ? int(attrs->indexOf(QLatin1String(r.column))) : -1});
        }
        return out;
    }();
    static const QVector<ColumnRule> none;
    const auto it = all.constFind(base);
    return it == all.constEnd() ? none : it.value();
}

// The text of a cell without its blanks at either end, without a copy when
// it has none.
QString trimmedCell(const QStringList &row, int c)
{
    if (c < 0 || c >= row.size())
        return QString();
    const QString &t = row.at(c);
    if (t.isEmpty() || (!t.front().isSpace() && !t.back().isSpace()))
        return t;
    return t.trimmed();
}

QString bound(double v)
{
    static const QRegularExpression zeros("\\.?0+$");
    return QString::number(v, 'f', 3).remove(zeros);
}

bool inRange(const Rule &r, double v)
{
    return std::isfinite(v) && v >= r.min && v <= r.max
           && (r.kind != Kind::Whole || v == std::floor(v));
}

QString rangeText(const Rule &r)
{
    return QString(r.kind == Kind::Whole ? "допустимо целое число" : "допустимо число") + " от "
           + bound(r.min) + " до " + bound(r.max);
}

// The reader gives the value's bytes as its text: ASCII without entities,
// control characters or blanks.
bool rawIsPlain(const RawAttr &a)
{
    for (const char *p = a.vb; p < a.ve; ++p)
        if (uchar(*p) >= 0x80 || uchar(*p) <= ' ' || *p == '&')
            return false;
    return true;
}

} // namespace

bool isObjectKey(const QString &text)
{
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (const QChar c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

namespace {

// Why text may not stand in a column of rule r; empty when it may.
QString problemOf(const Rule &r, const QString &text)
{
    QString why;
    switch (r.kind) {
    case Kind::Key:
        if (!isObjectKey(text))
            why = "номер объекта должен быть целым числом без знака";
        break;
    case Kind::Flag:
        if (!text.isEmpty() && text != QLatin1String("0") && text != QLatin1String("1"))
            why = "допустимо 0 или 1";
        break;
    case Kind::Number:
    case Kind::Whole: {
        if (text.isEmpty())
            break;
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok || !inRange(r, v))
            why = rangeText(r);
        break;
    }
    }
    return why;
}

QString problemText(const Rule &r, const QString &text, const QString &why)
{
    return QString::fromLatin1(r.column) + " «" + text.left(40) + (text.size() > 40 ? "…" : "")
           + "»: " + why;
}

// A value of plain bytes as the reader gives it (its text is its bytes) and
// whether it may stand in a column of rule r: true when that could be told
// from the bytes (ok then says it), false when the text must be read.
bool plainValueOk(const Rule &r, const char *b, const char *e, bool *ok)
{
    const qint64 n = e - b;
    switch (r.kind) {
    case Kind::Key:
        *ok = n > 0 && n <= 9 && std::all_of(b, e, [](char c) { return c >= '0' && c <= '9'; });
        return *ok;
    case Kind::Flag:
        *ok = n == 0 || (n == 1 && (*b == '0' || *b == '1'));
        return *ok;
    case Kind::Number:
    case Kind::Whole: {
        if (n == 0) {
            *ok = true;
            return true;
        }
        // a decimal: an optional minus, digits, a point and digits
        const char *p = b + (*b == '-' ? 1 : 0);
        const char *digits = p;
        while (p < e && *p >= '0' && *p <= '9')
            ++p;
        if (p == digits || n > 40)
            return false;
        if (p < e && *p == '.') {
            const char *fraction = ++p;
            while (p < e && *p >= '0' && *p <= '9')
                ++p;
            if (p == fraction)
                return false;
        }
        if (p != e)
            return false;
        double v = 0;
        const std::from_chars_result res = std::from_chars(b, e, v);
        if (res.ec != std::errc() || res.ptr != e)
            return false;
        *ok = inRange(r, v);
        return *ok;
    }
    }
    return false;
}

} // namespace

QStringList rowValueProblems(const QString &base, const QStringList &row)
{
    QStringList out;
    for (const ColumnRule &cr : columnRules(base)) {
        const QString text = trimmedCell(row, cr.column);
        const QString why = problemOf(cr.rule, text);
        if (!why.isEmpty())
            out << problemText(cr.rule, text, why);
    }
    return out;
}

QStringList rowValueProblems(const QString &base, const RawAttr *attrs, int count)
{
    const QStringList *schema = schemaOf(base);
    if (!schema)
        return {};
    // the attribute each column takes (as the reader takes them: by name)
    static thread_local QVector<QByteArray> names;
    static thread_local const QStringList *namesOf = nullptr;
    if (namesOf != schema) {
        names.clear();
        for (const QString &a : *schema)
            names.append(a.toUtf8());
        namesOf = schema;
    }
    QVarLengthArray<const RawAttr *, 32> column(names.size());
    for (int c = 0; c < names.size(); ++c)
        column[c] = nullptr;
    for (int i = 0; i < count; ++i) {
        const RawAttr &a = attrs[i];
        const int guess = i < names.size() && a.named(names[i]) ? i : -1;
        if (guess >= 0) {
            column[guess] = &a;
            continue;
        }
        for (int c = 0; c < names.size(); ++c)
            if (a.named(names[c])) {
                column[c] = &a;
                break;
            }
    }
    QStringList out;
    for (const ColumnRule &cr : columnRules(base)) {
        const RawAttr *a = cr.column >= 0 && cr.column < column.size() ? column[cr.column] : nullptr;
        bool ok = false;
        if (a && rawIsPlain(*a) && plainValueOk(cr.rule, a->vb, a->ve, &ok) && ok)
            continue;
        if (!a && cr.rule.kind != Kind::Key)
            continue;  // absent: empty, which a number or flag may be
        const QString text = a ? a->value() : QString();
        const QString why = problemOf(cr.rule, text);
        if (!why.isEmpty())
            out << problemText(cr.rule, text, why);
    }
    return out;
}
