#pragma once
// The loss archive file arxiv10.xml and the current-result file poteri.xml
// (same format, one block): reading, writing and the merge.
#include "Globals.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVector>

#include <functional>

// One stored calculation: header texts as read and its result rows, each
// row 27 texts in attrArx order.
struct ResPoter {
    QString year;
    QString period;
    QString npes;
    QString nres;
    QString type;
    TableRows rows;
};

enum class ArxivRead {
    Complete,   // the whole file was read
    Missing,    // no such file, or it cannot be opened
    Incomplete  // an XML error stopped the reading: blocks before it only
};

// Reads the blocks of an archive-format document in file order. A block
// without rows is dropped. A header attribute the block lacks reads empty.
// report false: it tells the waiting window nothing (a thread of the
// program's other than its windows' may not).
QVector<ResPoter> parseArxivBlocks(const QByteArray &data, ArxivRead *status = nullptr,
                                   bool report = true);
QVector<ResPoter> readArxivFile(const QString &path, ArxivRead *status = nullptr);

// A block of an archive file and a digest of its bytes (0 when the file
// was not read by the one-pass scan), and where its bytes lie in the
// document read (begin -1 when the rows came decoded).
struct ArxivBlock {
    ResPoter block;
    quint64 digest = 0;
    int begin = -1, end = -1;
};

// Reads the archive at path as readArxivFile does, each block with its
// digest; the rows of a block whose digest known holds are not decoded (the
// caller has them): the block comes with its header only.
QVector<ArxivBlock> readArxivBlocks(const QString &path, ArxivRead *status,
                                    const QSet<quint64> &known = {});

// Reads the archive at path into data and gives its blocks with their
// headers, digests and places in data, rows not decoded (arxivBlockRows
// decodes them); a document not in the writer's plain shape comes with its
// rows decoded and no places.
QVector<ArxivBlock> readArxivIndex(const QString &path, QByteArray *data, ArxivRead *status);
// The rows of the block that lies at [begin, end) of data (report: as
// parseArxivBlocks).
TableRows arxivBlockRows(const QByteArray &data, int begin, int end, bool report = true);

// The rows of the stored block at [begin, end) of data as arxivBlockRows
// gives them, each handed to row as its column texts undecoded (the raw
// attribute of each column of attrArx, or none), never kept: false (and no
// row handed) when the block is not one the one-pass reader takes whole;
// decode it with arxivBlockRows then.
// checked: arxivBlockWhole said so of the same bytes (they are not checked again).
struct RawAttr;
bool forEachArxivRow(const QByteArray &data, int begin, int end,
                     const std::function<void(const RawAttr *const *columns)> &row,
                     bool checked = false);
// True when forEachArxivRow takes the block at [begin, end) of data whole.
bool arxivBlockWhole(const QByteArray &data, int begin, int end);

// Reads a current-result file as one block: every row of the document, the
// header texts of the last PoteriEn element.
ResPoter parsePoteriBlock(const QByteArray &data, ArxivRead *status = nullptr);

// The whole document for these blocks: declaration, root ArxivPot with
// created and modeling_authority, one PoteriEn per block with all 27 row
// attributes of every row. Characters XML cannot carry are written as
// U+FFFD. When error is given it receives why the document is unfit to be
// written (left empty when it reads back with every block and row).
QByteArray arxivXmlBytes(const QVector<ResPoter> &blocks, QString *error = nullptr);

// The first value of a number column that is no usable result: a text that
// is no number, a value that is not finite or beyond the result bound of the
// pages (1e15 either way) ("row name, column = value"); empty when there is
// none. An empty value (the voltage loss of a subtotal) is allowed.
QString unusableValue(const ResPoter &block);

// Puts block into the list: every block with the same year, period, npes and
// nres takes the new header and rows in place; with no such block it is
// appended at the end. True when it took the place of a stored block.
bool mergeArxivBlock(QVector<ResPoter> &blocks, const ResPoter &block);

// Rewrites the archive at path without the blocks drop() picks (by their
// header: year, period, npes, nres, type; rows not read), copying the other
// blocks as they stand. The previous file is kept as bakPath.
enum class ArxivEdit {
    Done,         // written
    NothingToDo,  // drop picked no block: nothing written
    Refused,      // the file is missing or was not read completely
    Failed        // the write failed: the file is as it was
};
ArxivEdit deleteArxivBlocks(const QString &path, const QString &bakPath,
                            const std::function<bool(const ResPoter &header)> &drop,
                            QString *error = nullptr);

// Merges Lorva_PATH + "poteri.xml" into Lorva_PATH + "arxiv10.xml" (previous
// file kept as arxiv10.bak) and tells the user the outcome. Returns true when
// the archive was written.
bool SaveArxiv();
