#pragma once
// Automatic layout of a feeder scheme and of a 0.4 kV line scheme from the
// section rows.
#include "SxemaFile.h"

#include <QSet>

// Lays out the current feeder (NPES..NFID) from uch_fid. Mode 1 lays out
// everything anew; mode 2 keeps the geometry of every element the stored
// scheme of the feeder holds (acts as mode 1 when none is stored). A feeder
// without section rows warns "Для фидера не заведены участки" and gets the
// single node 0.
class CreateSxem : public SxemaFid
{
public:
    explicit CreateSxem(int mode);
    QString m_BgColor = "RGB(232,252,232)";
};

// The same for the current 0.4 kV line (NPES..NLIN) from uch_04.
class CreateSxem04 : public SxemaLin
{
public:
    explicit CreateSxem04(int mode);
    QString m_BgColor = "RGB(232,252,232)";
};

// The layouts themselves, for callers that hold the rows already.
// rows: the uch_fid rows of one feeder (attrUchFid columns) in table order;
// key: npes, nres, nzp, nfid; stored: the stored scheme whose geometry is
// kept, or null; drawn: keys of sections the caller has drawn already,
// whose line rows come without points (the others are laid out as without
// it), or null.
SxemaFid layoutFeederRows(const TableRows &rows, const QStringList &key,
                          const SxemaFid *stored = nullptr, const QSet<QString> *drawn = nullptr);
// rows: the uch_04 rows of one line (attrUch04 columns); key: npes..nlin.
SxemaLin layoutLineRows(const TableRows &rows, const QStringList &key,
                        const SxemaLin *stored = nullptr, const QSet<QString> *drawn = nullptr);
