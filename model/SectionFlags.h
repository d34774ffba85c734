#pragma once
// How a stored flag of a section row reads: the one rule of the boxes that
// show it and of the calculation that uses it, for every stored text.
#include <QLatin1String>
#include <QString>

// Flags of uch_fid and uch_04 by column name:
// - podkt, ind_tg, ind_graf (a feeder section): set unless "0" ("", "1" and
//   anything else switch the section off, take the transformer's own tan phi,
//   its own graph): only "0" connects a section or takes the feeder's values;
// - every other flag (kbal, uchet_top, podkn; otkl of a 0.4 kV section): set
//   only when "1"; "0", "" and anything else are not set.
inline bool sectionFlagSet(const QString &column, const QString &text)
{
    if (column == QLatin1String("podkt") || column == QLatin1String("ind_tg")
        || column == QLatin1String("ind_graf"))
        return text != QLatin1String("0");
    return text == QLatin1String("1");
}
