/*
 * Checks the cells of one table row against a fixed set of rules and words each refusal for the
 * user. rowValueProblems takes the table's rules from rules() and its column order from schemaOf,
 * finds each rule's cell by column name and tests the trimmed text by the rule's kind. Both
 * look-up tables are built at their first use and only read afterwards. A table has to stand in
 * both under the same base name for its rows to be checked, and a column without a rule passes
 * with any text.
 */
#include "RowCheck.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>

namespace {

// Key cells go through isObjectKey and may not be empty, while the other kinds let an empty cell
// pass. Whole is parsed as a double like Number and must then have no fraction.
enum class Kind { Key, Number, Whole, Flag };

// Both bounds are inclusive and are read for Number and Whole only, so Key and Flag rules leave
// them at 0.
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
        // The owner keys are the same rule in each table that has them, so they are written once;
        // a deeper table lists more of them, from one in pes to five in uch_04.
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
        // Rules are kept by table because a column name does not fix its range: tip_nagr is a flag
        // here but a whole number from 0 to 3 in uch_fid, and dl goes up to 999999 here but 99.99
        // there.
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

// Keeps the addresses of the attribute lists, not copies, and gives nullptr for a base name it
// does not know.
const QStringList *schemaOf(const QString &base)
{
    static const QHash<QString, const QStringList *> lists{
        {"pes", &attrPES},       {"res", &attrRES},         {"zentr", &attrZP},
        {"fider", &attrFid},     {"uch_fid", &attrUchFid},  {"fider04", &attrFid04},
        {"uch_04", &attrUch04}};
    return lists.value(base, nullptr);
}

// Three decimals are printed first so that a point is always there to stop the stripping: 60
// becomes "60.000" and then "60", not "6", while 99.99 becomes "99.990" and then "99.99".
QString bound(double v)
{
    static const QRegularExpression zeros("\\.?0+$");
    return QString::number(v, 'f', 3).remove(zeros);
}

} // namespace

bool isObjectKey(const QString &text)
{
    // Nine digits at most keep the number, up to 999999999, within a 32-bit int. Leading zeros
    // pass.
    if (text.isEmpty() || text.size() > 9)
        return false;
    // Compared with the ASCII digits, so digits of other scripts are refused too, as are a sign, a
    // point or a blank inside.
    for (const QChar c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

QStringList rowValueProblems(const QString &base, const QStringList &row)
{
    QStringList out;
    // An unknown table gives an empty list, the same answer as a row without problems, so the
    // caller must pass one of the known base names.
    const QStringList *attrs = schemaOf(base);
    if (!attrs)
        return out;
    for (const Rule &r : rules().value(base)) {
        // A column missing from the list gives -1, and value() then returns an empty text, as it
        // does for a row that is too short: a key is refused in that case, any other kind passes.
        const int c = attrs->indexOf(QLatin1String(r.column));
        const QString text = row.value(c).trimmed();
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
            // Empty is taken before the range is looked at, so an empty k_for passes although "0"
            // lies outside its 1 to 3.
            if (text.isEmpty())
                break;
            bool ok = false;
            const double v = text.toDouble(&ok);
            const bool whole = r.kind == Kind::Whole;
            // The finite test is needed for "nan", which parses as a number and compares false
            // with both bounds. For tip_ras (1 to 3), "2.0" passes, "2.5" differs from its floor
            // 2, and "4" is above the maximum.
            if (!ok || !std::isfinite(v) || v < r.min || v > r.max
                || (whole && v != std::floor(v)))
                why = QString(whole ? "допустимо целое число" : "допустимо число") + " от "
                      + bound(r.min) + " до " + bound(r.max);
            break;
        }
        }
        // Quotes at most 40 characters of the value, so that a damaged cell cannot flood the
        // message.
        if (!why.isEmpty())
            out << QString::fromLatin1(r.column) + " «" + text.left(40)
                       + (text.size() > 40 ? "…" : "") + "»: " + why;
    }
    return out;
}
