#pragma once
// Checks of model rows that come from outside the program's own editors (a
// model file of another working directory): every value must be one the
// editors could have stored.
#include "Globals.h"

// The refused values of one row of a model table, one text per value
// ("enerp «nan»: допустимо число от 0 до 999999"); empty when the row may be
// taken. base is the table's base name ("pes", "res", "zentr", "fider",
// "uch_fid", "fider04", "uch_04"); the row holds the columns of the table's
// attribute list, in its order. Keys must be whole numbers (no sign, no ","),
// numbers finite and within the widest range an editor of the column allows,
// flags "0" or "1"; an empty number or flag is taken (it reads as 0), an empty
// key is not. Text columns are not checked.
QStringList rowValueProblems(const QString &base, const QStringList &row);
// The same for a row given as the attributes of its element as they stand in
// the file (undecoded): each value read as the table reader reads it, the
// plain ones (digits, a sign, a point) straight from their bytes.
struct RawAttr;
QStringList rowValueProblems(const QString &base, const RawAttr *attrs, int count);

// True for a key text the tree and the object codes can carry: digits only.
bool isObjectKey(const QString &text);
