#pragma once
// Excel workbooks (.xlsx): a workbook held in memory, written in one piece
// and read in one piece; and text cells written into an existing workbook in
// place. Rows and columns count from 1. Cells are text or number cells;
// nothing is ever written as a formula.
#include <QHash>
#include <QMap>
#include <functional>
#include <QString>
#include <QVector>

namespace xlsx {

struct CellFormat
{
    enum HAlign { AlignGeneral, AlignLeft, AlignCenter, AlignRight };

    double fontSize = 0;  // 0: the workbook's default size
    bool bold = false;
    bool borderLeft = false, borderRight = false, borderTop = false, borderBottom = false;
    long fillRgb = -1;    // solid fill 0xRRGGBB, -1: none
    HAlign align = AlignGeneral;
    // Number format of a number cell ("0.000", "0.00\" %\""); empty: general.
    QString numberFormat;

    void setBorders(bool on) { borderLeft = borderRight = borderTop = borderBottom = on; }
    bool isDefault() const;
    bool operator==(const CellFormat &o) const;
};

uint qHash(const CellFormat &f, uint seed = 0);

struct Cell
{
    enum Kind { Empty, Text, Number };
    Kind kind = Empty;
    QString text;
    double number = 0;
    int format = -1;      // index into Workbook::formats(), -1: default
};

enum class ReadStatus {
    Ok,
    Missing,    // no file at the path
    TooLarge,   // beyond the size limits
    Damaged,    // not a readable workbook (damaged, empty, another format)
    Unreadable  // no regular file at the path (a FIFO, socket, device or
                // folder) or one this user may not read
};

// Shortest decimal text of a number with "." (0.1 -> "0.1", 150 -> "150").
QString numberText(double value);

// The decimals of a number text that a number cell keeps as written: an
// optional "-", digits, an optional point followed by digits, at most 15
// significant digits ("-12.50": 2); -1 for any other text.
int numberCellDecimals(const QString &text);

class Workbook
{
public:
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxCols = 16384;
    static constexpr int kMaxTextLength = 32767;

    // Limits for reading a package: the file, everything unpacked by one
    // read, the members, the cells, the column records of a sheet.
    static constexpr qint64 kMaxFileSize = 64ll << 20;
    static constexpr qint64 kMaxUnpackedSize = 128ll << 20;
    static constexpr int kMaxEntries = 4096;
    static constexpr qint64 kMaxCells = 4000000;
    static constexpr int kMaxColumnRecords = kMaxCols;
    // An edit in place reads the package, rewrites and packs the sheet, and
    // reads the result back: it takes packages of up to a quarter of what
    // one read takes, so that it costs no more than a read at its bound.
    static constexpr qint64 kMaxEditUnpackedSize = kMaxUnpackedSize / 4;

    // Adds a sheet at the end; returns its index, or -1 when the name is
    // empty, longer than 31 characters, holds one of []:*?/\ or is taken.
    int addSheet(const QString &name);
    // Moves the sheets of other to the end, as if their cells had been
    // written into this book (the formats joined in the order they were
    // first used, the active sheet other's); false, and nothing moved, when
    // one of its names is taken.
    bool appendSheets(Workbook &&other);
    int sheetIndex(const QString &name) const;   // -1 when absent
    int sheetCount() const { return m_sheets.size(); }
    QString sheetName(int sheet) const;
    int activeSheet() const { return m_active; }
    void setActiveSheet(int sheet);

    // Writes return false for a bad sheet, row or column. Text longer than
    // kMaxTextLength is cut; an empty text leaves an empty cell that keeps
    // its format (borders, fill).
    bool writeText(int sheet, int row, int col, const QString &text,
                   const CellFormat &format = CellFormat());
    bool writeNumber(int sheet, int row, int col, double value,
                     const CellFormat &format = CellFormat());
    // An empty cell with a format.
    bool writeBlank(int sheet, int row, int col, const CellFormat &format);
    bool clearCell(int sheet, int row, int col);
    // Removes every cell of the rows from row on.
    void clearRowsFrom(int sheet, int row);
    // Width in characters, as Excel counts it.
    bool setColumnWidth(int sheet, int col, double width);
    double columnWidth(int sheet, int col) const;  // 0 when not set

    Cell cell(int sheet, int row, int col) const;
    // The cell as text: a number in its shortest decimal form, "" when empty.
    QString cellText(int sheet, int row, int col) const;
    int lastRow(int sheet) const;   // 0 for an empty sheet
    // The first row from row on that holds a cell, 0 when none does.
    int nextRow(int sheet, int row) const;
    const QVector<CellFormat> &formats() const { return m_formats; }
    // Empties the workbook. The cells of a large sheet take a while to
    // free: they are freed row by row, the waiting window told between.
    void clear();

    // Writes the workbook into a temporary file of this process beside path,
    // reads it back, and only when it holds what was meant writes it over
    // path atomically (writeFileAtomic); on failure path keeps its old
    // content. A workbook without sheets gets an empty "Лист1".
    bool save(const QString &path, QString *error = nullptr) const;

    // Reads the workbook at path: every sheet's cells (strings, numbers,
    // booleans as "true"/"false", the cached value of formula cells), in
    // memory and within the limits above. The active sheet is the one the
    // file marks as selected. Column widths are read; cell formats are not.
    // The file is opened without waiting and only when it is a regular file
    // (openRegularFile); why receives what stands there instead, or why it
    // cannot be opened.
    static ReadStatus load(const QString &path, Workbook *out, QString *why = nullptr);
    static ReadStatus loadData(const QByteArray &data, Workbook *out);

    // True when both hold the same sheets (names, order) and every sheet the
    // same cell values, apart from the cells of sheet `sheet` that skip()
    // says to leave out (a null skip compares every cell).
    bool sameCells(const Workbook &other, int sheet = -1,
                   const std::function<bool(int row, int col)> &skip = {}) const;

private:
    struct ColumnRange
    {
        int first = 0, last = 0;
        double width = 0;
    };
    struct Sheet
    {
        QString name;
        QMap<int, QMap<int, Cell>> rows;
        QVector<ColumnRange> widths;  // ascending, not overlapping
    };
    bool validCell(int sheet, int row, int col) const;
    // "" when back, this workbook written and read again, holds its sheets
    // in order, every cell value (numbers to their printed precision, texts
    // exactly) and nothing more, and the same active sheet; else what
    // differs first, for the user.
    QString readBackDifference(const Workbook &back) const;
    int formatIndex(const CellFormat &format);
    Cell *cellRef(int sheet, int row, int col);

    QVector<Sheet> m_sheets;
    QVector<CellFormat> m_formats;
    QHash<CellFormat, int> m_formatIndex;  // the index of each of m_formats
    int m_lastFormat = -1;  // the format found last (an index into m_formats)
    int m_active = 0;

    friend class PackageReader;
};

// Text and number cells to write into one sheet of an existing workbook.
struct SheetEdits
{
    // row -> column -> text; an empty text empties the cell
    QMap<int, QMap<int, QString>> texts;
    // > 0: every cell of the rows from this one on loses its value
    int clearFrom = 0;
    // row -> column -> number (a cell here is written as a number, whatever
    // texts holds for it)
    QMap<int, QMap<int, double>> numbers;
};

enum class EditStatus {
    Ok,
    Missing,      // no file at the path
    Unreadable,   // not a workbook within the reading limits, or no regular
                  // file this user may read; untouched
    TooLarge,     // unpacks to more than Workbook::kMaxEditUnpackedSize; untouched
    Refused,      // the edit would break the workbook (a shared or array
                  // formula only partly overwritten); untouched
    WriteFailed   // the new file could not be made or written; untouched
};

// Writes the edits into the sheet sheetName of the workbook at path (its
// active sheet when it has no such sheet), in place: only the written cells
// and the cleared rows of that sheet change, new texts join the shared
// strings (inline strings when the workbook has none), a calculation chain
// that named a replaced formula is dropped, and every other part of the
// package is copied byte for byte. A written cell keeps its format. The new
// package is read back and checked before it replaces the file atomically.
EditStatus editWorkbook(const QString &path, const QString &sheetName, const SheetEdits &edits,
                        QString *error = nullptr);

// A text as a cell can hold it: characters XML cannot carry replaced by
// U+FFFD, cut to Workbook::kMaxTextLength without splitting a pair.
QString cellSafeText(const QString &text);

} // namespace xlsx
