#pragma once
// Stored schemes: sxemafid.xml (one FidID block per feeder) and sxema04.xml
// (one LinID block per 0.4 kV line), their in-memory records, readers and
// writers.
#include "FileUtil.h"
#include "Globals.h"
#include "TableXml.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// Attribute names of the scheme elements, in row order.
extern const QStringList attrSxNode;    // x y w h key xkt ykt hide
extern const QStringList attrSxLine;    // points key xkt ykt hide
extern const QStringList attrSxTransf;  // x y w h key rotate xkt ykt hide
// Key attribute names of a block.
extern const QStringList attrSxFidKey;  // npes nres nzp nfid background-color
extern const QStringList attrSxLinKey;  // npes nres nzp nfid nlin background-color

// Column positions of the element rows.
namespace sx {
enum NodeCol { NX, NY, NW, NH, NKey, NXkt, NYkt, NHide };
enum LineCol { LPoints, LKey, LXkt, LYkt, LHide };
enum TransfCol { TX, TY, TW, TH, TKey, TRotate, TXkt, TYkt, THide };
}

// One feeder scheme: key list (npes, nres, nzp, nfid, background colour
// text), Node, Line and Transf rows.
struct SxemaFid {
    QStringList m_Key;
    TableRows m_Nodes;
    TableRows m_Lines;
    TableRows m_Transfs;
};

// One 0.4 kV line scheme: key list (npes, nres, nzp, nfid, nlin, background
// colour text), Node and Line rows.
struct SxemaLin {
    QStringList m_Key;
    TableRows m_Nodes;
    TableRows m_Lines;
};

// Reads the stored scheme of the current feeder (NPES..NFID). An empty
// m_Nodes means that none is stored. m_Key stays empty. Shows nothing.
class ReadSxem : public SxemaFid
{
public:
    ReadSxem();
    QString m_BgColor = "RGB(255,255,255)";
    // how the file was read; Incomplete keeps the rows before the XML error
    TableRead m_Status = TableRead::Missing;
};

// The same for the current 0.4 kV line (NPES..NLIN) from sxema04.xml.
class ReadSxem04 : public SxemaLin
{
public:
    ReadSxem04();
    QString m_BgColor = "RGB(255,255,255)";
    TableRead m_Status = TableRead::Missing;
};

// Stores one feeder scheme in sxemafid.xml: the block with the same npes,
// nres, nzp, nfid is replaced in place (all of them when there are several),
// or the block is appended. The previous file becomes sxemafid.bak once the
// new one is in place. Tells the user the outcome (with announce false only
// a failure, for callers that report the success of more writes at once);
// true when written.
bool saveSxemaXML(SxemaFid sxema, bool announce = true);
// The same for sxema04.xml / sxema04.bak, identity npes..nlin.
bool saveSxema04(SxemaLin sxema, bool announce = true);
// The new content of sxemafid.xml (sxema04.xml) with the scheme merged in,
// for a caller that writes it in one commit with other files; false, after
// telling the user why, when nothing may be written.
bool sxemaFileWrite(const SxemaFid &sxema, FileWrite *out);
bool sxema04FileWrite(const SxemaLin &sxema, FileWrite *out);

// ---- lower level, shared by the readers and writers ----

// One block of a scheme file as read: key values with the attribute names
// they stood under, in element order.
struct SxemaBlock {
    QStringList keyNames;
    QStringList key;
    TableRows nodes;
    TableRows lines;
    TableRows transfs;
    bool hasRows() const { return !nodes.isEmpty() || !lines.isEmpty() || !transfs.isEmpty(); }
};

// The two file kinds.
struct SxemaKind {
    const char *fileBase;     // "sxemafid" / "sxema04"
    const char *rootElem;     // "fider_sxemes" / "lines_sxemes"
    const char *blockElem;    // "FidID" / "LinID"
    const QStringList *keyNames;
    int identity;             // 4 / 5 leading key values identify a scheme
    bool transfs;             // Transf elements belong to the block
};
const SxemaKind &sxemaFidKind();
const SxemaKind &sxemaLinKind();

// Every block of a scheme document in file order (rows met before the first
// block element form a block without key). Blocks without rows are dropped.
// error receives the reason when the document is malformed; the blocks
// before the error are returned. allowFast false forces the reference reader
// (tests compare the two).
QVector<SxemaBlock> parseSxemaBlocks(const QByteArray &data, const SxemaKind &kind,
                                     QString *error = nullptr, bool allowFast = true);

// The first block whose leading key values equal key (identity values);
// found false when there is none. Reading stops at the next block element.
SxemaBlock findSxemaBlock(const QByteArray &data, const SxemaKind &kind, const QStringList &key,
                          bool *found = nullptr, QString *error = nullptr, bool allowFast = true);

// The whole document for these blocks; characters XML cannot carry are
// written as U+FFFD. allowFast false forces the stream writer (tests compare
// the two). When error is given it receives why the document is unfit to be
// written (left empty when it reads back with every block and row).
QByteArray sxemaXmlBytes(const QVector<SxemaBlock> &blocks, const SxemaKind &kind,
                         bool allowFast = true, QString *error = nullptr);

// Puts block into the list: every block with the same identity is replaced by
// it in place; with none it is appended.
void mergeSxemaBlock(QVector<SxemaBlock> &blocks, const SxemaBlock &block, int identity);
