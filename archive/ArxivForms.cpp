/*
 * Lays out stored loss-calculation rows as an Excel workbook of three sheets: a short form, a full
 * form with minimum, average and maximum, and a form for reports. buildArxivWorkbook makes the
 * sheets on parallel threads, each in a book of its own, then joins them. The forms run the same
 * course: addFrame fills rows 1 to 5, writeHeader the heading from row 6, a loop the data, then
 * closingRow and marksNote end the sheet. Row numbers are fixed by hand, so a heading of another
 * height needs new first-data and closing rows.
 */
#include "ArxivForms.h"
#include "UiSeam.h"

#include "ArxivReports.h"
#include "FeederOutcome.h"
#include "FileUtil.h"
#include "FixedText.h"
#include "HtmlReport.h"
#include "Threads.h"

#include <cmath>
#include <initializer_list>

// Spreadsheet programs limit a sheet name to 31 characters and want it unique in the book, so a
// new text here must keep to both.
const char *const kShortFormSheet = "Сокращенная форма";
const char *const kFullFormSheet = "Полная форма";
const char *const kReportFormSheet = "Форма для отчетов";

namespace {

using xlsx::CellFormat;
using xlsx::Workbook;

// Borders of a cell. The heading boxes are not merged cells: neighbouring borders piece the
// outline together, so changing one cell's style can open a gap in a box.
enum Style { LR, LRB, TOP, BOTTOM, LEFTBOTTOM, LEFT, RIGHT, PLAIN };

constexpr long kWhite = 0xFFFFFF;

CellFormat format(Style style, bool bold = true, long fill = -1)
{
    CellFormat f;
    f.align = CellFormat::AlignCenter;
    f.bold = bold;
    switch (style) {
    case LR:
        f.borderLeft = f.borderRight = true;
        f.fillRgb = fill;
        break;
    case LRB:
        f.borderLeft = f.borderRight = f.borderBottom = true;
        f.fillRgb = fill;
        break;
    case TOP:
        f.borderTop = true;
        break;
    case BOTTOM:
        f.borderBottom = true;
        break;
    case LEFTBOTTOM:
        f.borderLeft = f.borderBottom = true;
        break;
    case LEFT:
        f.borderLeft = true;
        f.align = CellFormat::AlignLeft;
        break;
    case RIGHT:
        f.borderRight = true;
        break;
    case PLAIN:
        // Starts over from a default format, so the centring and the bold set above are dropped
        // too, whatever the caller passed.
        f = CellFormat();
        break;
    }
    return f;
}

CellFormat titleFormat(double size)
{
    CellFormat f;
    f.fontSize = size;
    return f;
}

// One heading cell, its column counted from 1. A column left out of a row is not written, as
// column 3 in the second heading row of the short form, which leaves the long text of column 2
// room to run on.
struct HeaderCell {
    int col;
    const char *text;
    Style style;
};
using HeaderRow = std::initializer_list<HeaderCell>;

// Header rows from row 6 on; the LR and LRB cells get headerFill.
void writeHeader(Workbook &book, int sheet, std::initializer_list<HeaderRow> rows, long headerFill)
{
    // The heading follows the five frame rows. Four lists end at row 9, so the short form's data
    // starts at 10; six end at 11 and three at 8, hence 12 and 9 in the other forms.
    int r = 6;
    for (const HeaderRow &row : rows) {
        for (const HeaderCell &c : row) {
            const long fill = (c.style == LR || c.style == LRB) ? headerFill : -1;
            book.writeText(sheet, r, c.col, QString::fromUtf8(c.text), format(c.style, true, fill));
        }
        ++r;
    }
}

// Row kind of a data row: its fill and whether it is bold.
long kindFill(const QString &id)
{
    if (id == "SUM")
        return 0xBBFFBB;
    // Tested before "B", so an id holding both texts gets this colour.
    if (id.contains("kV"))
        return 0xEEDDAA;
    if (id.contains("B"))
        return 0xDDFFEE;
    return kWhite;
}

// True for the same ids that kindFill colours, which leaves only white rows light. A new row kind
// has to be added in both functions.
bool kindBold(const QString &id)
{
    return id == "SUM" || id.contains("kV") || id.contains("B");
}

// Returns the index of the new sheet, which the later writes need. lastCol is the form's rightmost
// column: the bottom borders of row 5 run up to it and draw the top edge of the heading.
int addFrame(Workbook &book, const QString &name, int lastCol, const ArxivFormTexts &texts)
{
    const int s = book.addSheet(name);
    book.setActiveSheet(s);
    book.writeText(s, 1, 2,
                   "Программа расчета потерь электроэнергии в радиальных сетях 0,4-20 кВ ЛОРВА-10",
                   titleFormat(18));
    book.writeText(s, 3, 4, "Расчет потерь электроэнергии (архив) " + texts.names,
                   titleFormat(14));
    book.writeText(s, 4, 5, "Расчетный период: " + texts.period, titleFormat(12));
    for (int c = 1; c <= lastCol; ++c)
        book.writeBlank(s, 5, c, format(BOTTOM));
    return s;
}

// row is the first one under the data. Its top border closes the table, also when there are no
// data rows and it comes right under the heading.
void closingRow(Workbook &book, int s, int row, int lastCol, const QString &conditions)
{
    for (int c = 1; c <= lastCol; ++c)
        book.writeBlank(s, row, c, format(TOP));
    book.writeText(s, row, 1, conditions, format(PLAIN));
}

// A row shorter than the attribute list reads as empty in the missing columns instead of going out
// of range; col must not be negative.
QString cellOf(const QStringList &row, int col)
{
    return col < row.size() ? row[col] : QString();
}

// The name of a row as the forms show it: the line break of a feeder's
// state a blank, and what its marks say after it.
QString nameOf(const QStringList &row)
{
    return cellOf(row, arx::Name).replace("<br>", " ") + calc::rowMarks(row).suffix();
}

// What the marks of the rows mean, in the rows after the closing row.
void marksNote(Workbook &book, int s, int row, const TableRows &rows)
{
    calc::FigureMarks shown;
    for (const QStringList &r : rows) {
        const calc::FigureMarks m = calc::rowMarks(r);
        shown.add(m);
        // One partial row is enough to raise this flag for the whole sheet.
        shown.partial = shown.partial || m.partial;
    }
    for (const QString &text : calc::marksMeaning(shown))
        book.writeText(s, ++row, 1, text, format(PLAIN));
}

double numOf(const QStringList &row, int col)
{
    return arxNumber(cellOf(row, col));
}

// A result as a number cell; one that is no usable number (a sum of the
// periods beyond the bound) as none.
void writeResult(Workbook &book, int sheet, int row, int col, double v, const CellFormat &f)
{
    if (isUsableResult(v))
        book.writeNumber(sheet, row, col, v, f);
    else
        book.writeText(sheet, row, col, kNoResult, f);
}

// The number a stored text shows and its decimals: a plain decimal
// ("-12.50") of at most 15 significant digits, which a number cell keeps.
bool shownNumber(const QString &text, int *decimals)
{
    *decimals = xlsx::numberCellDecimals(text);
    return *decimals >= 0;
}

// A format showing a number with that many decimals ("0.000"); the format
// texts are made once and shared by every cell.
CellFormat withDecimals(CellFormat f, int decimals)
{
    // Built on first use. The forms may get here from several threads at once: C++ lets one thread
    // build a local static while the others wait, and the const list is only read afterwards.
    // texts[d] has d zeros after the point.
    static const QVector<QString> texts = [] {
        QVector<QString> t;
        t.append(QStringLiteral("0"));
        for (int d = 1; d <= 30; ++d)
            t.append("0." + QString(d, '0'));
        return t;
    }();
    f.numberFormat = decimals <= 0 ? texts[0]
                     : decimals < texts.size() ? texts[decimals]
                                               : "0." + QString(decimals, '0');
    return f;
}

// The decimals a stored text shows; fallback for a text that is no number
// (written as 0).
int storedDecimals(const QString &text, int fallback)
{
    // The count is negative when shownNumber fails, so its result is tested before the count is
    // used.
    int decimals = 0;
    return shownNumber(text, &decimals) ? decimals : fallback;
}

// A stored value as the form shows it: a number as a number cell shown
// with the stored decimals, any other text as it stands.
void writeValue(Workbook &book, int sheet, int row, int col, const QString &text, CellFormat f)
{
    int decimals = 0;
    if (!shownNumber(text, &decimals)) {
        book.writeText(sheet, row, col, text, f);
        return;
    }
    const double v = arxNumber(text);
    // Turns a negative zero into a plain one: "-0.00" reads as -0.0, which equals 0 and would
    // otherwise keep its sign. The two decimals of the text still apply, so the cell shows 0.00.
    book.writeNumber(sheet, row, col, v == 0 ? 0.0 : v, withDecimals(f, decimals));
}

// The percentage of value against base as a number cell shown "2.00 %";
// " " when there is no base, "—" when it is no usable number.
void writePercent(Workbook &book, int sheet, int row, int col, const QString &value,
                  const QString &base, CellFormat f)
{
    const QString text = percentText(value, base, " ");
    if (!text.endsWith(" %")) {
        book.writeText(sheet, row, col, text, f);
        return;
    }
    // The figure is in percent already, so the sign is quoted: a bare % in a number format makes a
    // spreadsheet multiply by 100 and show 2.00 as 200.00 %. chopped(2) takes off the blank and
    // the sign before the conversion.
    f.numberFormat = "0.00\" %\"";
    book.writeNumber(sheet, row, col, arxNumber(text.chopped(2)), f);
}

// Rounded through its decimal text, as the form shows it.
double rounded(double v, int decimals)
{
    return arxNumber(calc::fixedText(v, decimals));
}

// A result row takes two sheet rows: in columns 5 to 13 the stored loss stands above its
// percentage, in columns 2 to 4 two stored amounts stand one above the other. tell allows progress
// messages, which buildArxivWorkbook grants to one form only.
void shortForm(Workbook &book, const TableRows &rows, const ArxivFormTexts &texts, bool tell)
{
    const int last = 14;
    const int s = addFrame(book, kShortFormSheet, last, texts);
    book.setColumnWidth(s, 1, 30);
    for (int c = 2; c <= 13; ++c)
        book.setColumnWidth(s, c, 12);
    book.setColumnWidth(s, 14, 10);

    writeHeader(book, s, {
        {{1, "", LR}, {2, "   Отпуск ", BOTTOM}, {3, "эл.энергии,", BOTTOM}, {4, "тыс.квтч", BOTTOM},
         {5, "  Потери", LEFTBOTTOM}, {6, "электро", BOTTOM}, {7, "энергии,", BOTTOM},
         {8, "тыс.квтч", BOTTOM}, {9, "/ % от", BOTTOM}, {10, "отпуска в", BOTTOM},
         {11, "соответств.", BOTTOM}, {12, "сеть", BOTTOM}, {13, "", BOTTOM}, {14, "Потери", LR}},
        {{1, "Название", LR}, {2, "          в фидеры 3-20 кВ", BOTTOM}, {4, "в линии 0,4 кВ", LRB},
         {5, "", TOP}, {6, "нагрузочные", BOTTOM}, {7, "", BOTTOM}, {8, "холостого", LEFTBOTTOM},
         {9, "хода", BOTTOM}, {10, "", BOTTOM}, {11, "суммарные", LR}, {12, "сеть 0,4 кВ", LR},
         {13, "всего", LR}, {14, "напря-", LR}},
        {{2, "Собственные", LR}, {3, "Транзит", TOP}, {4, "Всего 0,4", LR}, {5, "в линиях", TOP},
         {6, "в трансфор-", LR}, {7, "суммарные", TOP}, {8, "в трансфор-", LR},
         {9, "в изоляции", LR}, {10, "суммарные", LR}, {11, "3-20 кВ", LR}, {12, "", LR},
         {13, "", LR}, {14, "жения,%", LR}},
        {{1, "", BOTTOM}, {2, "Всего", LRB}, {3, "Абонентские", LRB}, {4, "Собственные", LRB},
         {5, "", BOTTOM}, {6, "  маторах", LRB}, {7, "", BOTTOM}, {8, "", LRB}, {9, "КЛ", BOTTOM},
         {10, "", LRB}, {11, "", BOTTOM}, {12, "", LRB}, {13, "", LRB}, {14, "", LRB}},
    }, -1);

    for (int k = 0; k < rows.size(); ++k) {
        // The mask keeps the low eight bits, so progress is told at rows 0, 256, 512 and so on,
        // not at every row.
        if (tell && (k & 0xFF) == 0)
            WaitProgress(QString(), k, rows.size());
        const QStringList &row = rows[k];
        const QString id = cellOf(row, arx::Id);
        const CellFormat up = format(LR, kindBold(id), kindFill(id));
        const CellFormat low = format(LRB, kindBold(id), kindFill(id));
        // k = 3 gives sheet rows 16 and 17. The closing row below uses the same sum with k =
        // rows.size().
        const int r1 = 10 + 2 * k, r2 = r1 + 1;
        book.writeText(s, r1, 1, nameOf(row), up);
        book.writeText(s, r2, 1, QString(), low);
        writeValue(book, s, r1, 2, cellOf(row, arx::Lenerp), up);
        writeValue(book, s, r2, 2, cellOf(row, arx::EnerSum), low);
        writeValue(book, s, r1, 3, cellOf(row, arx::WStorf), up);
        writeValue(book, s, r2, 3, cellOf(row, arx::EnerStor), low);
        writeValue(book, s, r1, 4, cellOf(row, arx::Lener04), up);
        writeValue(book, s, r2, 4, cellOf(row, arx::Lener04s), low);
        // Relies on the attributes from Dwpsuml to Dwpall standing side by side in arx, in the
        // order of heading columns 5 to 13.
        for (int c = arx::Dwpsuml; c <= arx::Dwpall; ++c) {
            const int col = 5 + (c - arx::Dwpsuml);
            // Losses of the 0.4 kV network are set against the energy into the 0.4 kV lines, the
            // other columns, the total included, against Lenerp. A loss of 3 on a base of 150
            // shows 2.00 %.
            const int base = c == arx::Dwp04 ? arx::Lener04 : arx::Lenerp;
            writeValue(book, s, r1, col, cellOf(row, c), up);
            writePercent(book, s, r2, col, cellOf(row, c), cellOf(row, base), low);
        }
        writeValue(book, s, r1, 14, cellOf(row, arx::DU), up);
        book.writeText(s, r2, 14, QString(), low);
    }
    closingRow(book, s, 10 + 2 * rows.size(), last, texts.conditions);
    marksNote(book, s, 10 + 2 * rows.size(), rows);
}

// A result row takes three sheet rows. In columns 4 to 17 they are minimum, average and maximum;
// in columns 2 and 3 they are three separate stored amounts, named in the last heading rows;
// column 18 has a value in the middle row only.
void fullForm(Workbook &book, const TableRows &rows, const ArxivFormTexts &texts, bool tell)
{
    const int last = 18;
    const int s = addFrame(book, kFullFormSheet, last, texts);
    book.setColumnWidth(s, 1, 30);
    book.setColumnWidth(s, 2, 15);
    book.setColumnWidth(s, 3, 15);
    for (int c = 4; c <= 6; ++c)
        book.setColumnWidth(s, c, 11);
    for (int c = 7; c <= 15; ++c)
        book.setColumnWidth(s, c, 10);
    book.setColumnWidth(s, 16, 9);

    writeHeader(book, s, {
        {{1, "", LR}, {2, "   Отпуск ", LEFT}, {3, "электроэнергии,", RIGHT}, {4, "", TOP},
         {5, "", TOP}, {6, "  Потери", TOP}, {7, "электро", TOP}, {8, "энергии,", TOP},
         {9, "тыс.квтч", TOP}, {10, "", TOP}, {11, "", TOP}, {12, "", TOP}, {13, "  Потери", LEFT},
         {14, "эл.энергии,", TOP}, {15, "% отпуска", TOP}, {16, "в соответ.", TOP},
         {17, " сеть", TOP}, {18, "Потери", LR}},
        {{1, "", LR}, {2, "", LEFTBOTTOM}, {3, "тыс.квтч", BOTTOM}, {4, "", LEFTBOTTOM},
         {5, "", BOTTOM}, {6, "", BOTTOM}, {7, "Минимум /", BOTTOM}, {8, "среднее /", BOTTOM},
         {9, "максимум", BOTTOM}, {10, "", BOTTOM}, {11, "", BOTTOM}, {12, "", BOTTOM},
         {13, "", LEFTBOTTOM}, {14, "Минимум /", BOTTOM}, {15, "среднее /", BOTTOM},
         {16, "максимум", BOTTOM}, {17, "", BOTTOM}, {18, "напря-", LR}},
        {{1, "Название", LR}, {2, "в фидеры 3-20 кВ", BOTTOM}, {3, "в линии 0,4 кВ", LRB},
         {4, "", LEFTBOTTOM}, {5, "нагрузочные", BOTTOM}, {6, "", BOTTOM},
         {7, "холостого", LEFTBOTTOM}, {8, "хода", BOTTOM}, {9, "", BOTTOM}, {10, "всего", LR},
         {11, "сеть 0,4 кВ", LR}, {12, "суммарные", LR}, {13, "нагрузочные", LR},
         {14, "холостого", LR}, {15, "всего", LR}, {16, " 0,4 кВ", LR}, {17, "суммарные", LR},
         {18, "жения,%", LR}},
        {{1, "", LR}, {2, "Абонентские /", LR}, {3, "Всего /", LR}, {4, "в линиях", TOP},
         {5, "в трансфор-", LR}, {6, "суммарные", TOP}, {7, "в трансфор-", LR},
         {8, "в изоляции", LR}, {9, "суммарные", TOP}, {10, "3-20 кВ", LR}, {11, "", LR},
         {12, "", LR}, {13, "", LR}, {14, "", LR}, {15, "", LR}, {16, "", LR}, {17, "", LR},
         {18, "", LR}},
        {{1, "", LR}, {2, "Собственные /", LR}, {3, "Собственные /", LR}, {4, "", LR},
         {5, "  маторах", LR}, {6, "", LR}, {7, "  маторах", LR}, {8, "КЛ", LR}, {9, "", LR},
         {10, "", LR}, {11, "", LR}, {12, "", LR}, {13, "", LR}, {14, "", LR}, {15, "", LR},
         {16, "", LR}, {17, "", LR}, {18, "", LR}},
        {{1, "", BOTTOM}, {2, "всего", LRB}, {3, "транзит 3-20", LRB}, {4, "", BOTTOM},
         {5, "", LRB}, {6, " ", LRB}, {7, "", BOTTOM}, {8, "", LRB}, {9, "", BOTTOM},
         {10, "", LRB}, {11, "", BOTTOM}, {12, "", LRB}, {13, "", LRB}, {14, "", LRB},
         {15, "", LRB}, {16, "", LRB}, {17, "", LRB}, {18, "", LRB}},
    }, kWhite);

    for (int k = 0; k < rows.size(); ++k) {
        if (tell && (k & 0xFF) == 0)
            WaitProgress(QString(), k, rows.size());
        const QStringList &row = rows[k];
        const long fill = kindFill(cellOf(row, arx::Id));
        const FullFormValues v = fullFormValues(row);
        const int rMin = 12 + 3 * k, rAvg = rMin + 1, rMax = rMin + 2;
        book.writeText(s, rMin, 1, QString(), format(LR, true, fill));
        book.writeText(s, rAvg, 1, nameOf(row), format(LR, true, fill));
        book.writeText(s, rMax, 1, QString(), format(LRB, true, fill));
        // each number shown with its decimals: a stored value with the
        // archive's, the bands with three, the percentages with two
        auto stored = [&row](int attr) { return storedDecimals(cellOf(row, attr), 3); };
        for (int col = 2; col <= 17; ++col) {
            // The outer rows of columns 2 and 3 hold amounts in their own right and are bold like
            // the middle row; from column 4 on they are only bounds and stay light.
            const bool edgeBold = col <= 3;
            int dMin = 2, dAvg = 2, dMax = 2;
            if (col == 2) {
                dMin = stored(arx::EnerStor), dAvg = stored(arx::Lenerp), dMax = stored(arx::EnerSum);
            } else if (col == 3) {
                dMin = stored(arx::Lener04), dAvg = stored(arx::Lener04s), dMax = stored(arx::WStorf);
            } else if (col <= 12) {
                dMin = dMax = 3;
                // The average is a stored value and keeps its own decimals, while fullFormValues
                // rounds the bounds to three. Column 4 is Dwpsuml and column 12 the eighth
                // attribute after it.
                dAvg = stored(arx::Dwpsuml + col - 4);
            }
            writeResult(book, s, rMin, col, v.minRow[col - 2],
                        withDecimals(format(LR, edgeBold, fill), dMin));
            writeResult(book, s, rAvg, col, v.avgRow[col - 2],
                        withDecimals(format(LR, true, fill), dAvg));
            writeResult(book, s, rMax, col, v.maxRow[col - 2],
                        withDecimals(format(LRB, edgeBold, fill), dMax));
        }
        book.writeText(s, rMin, 18, QString(), format(LR, false, fill));
        writeResult(book, s, rAvg, 18, v.du, withDecimals(format(LR, false, fill), stored(arx::DU)));
        book.writeText(s, rMax, 18, QString(), format(LRB, false, fill));
    }
    closingRow(book, s, 12 + 3 * rows.size(), last, texts.conditions);
    marksNote(book, s, 12 + 3 * rows.size(), rows);
}

void reportForm(Workbook &book, const TableRows &rows, const ArxivFormTexts &texts, bool tell)
{
    const int last = 17;
    const int s = addFrame(book, kReportFormSheet, last, texts);
    book.setColumnWidth(s, 1, 30);
    for (int c = 2; c <= 14; ++c)
        book.setColumnWidth(s, c, 12);

    writeHeader(book, s, {
        {{1, "", LR}, {2, "", BOTTOM}, {3, "Отпуск", BOTTOM}, {4, "электро", BOTTOM},
         {5, "энергии,", BOTTOM}, {6, "тыс.квтч", BOTTOM}, {7, "", BOTTOM},
         {8, "Потери", LEFTBOTTOM}, {9, "электро", BOTTOM}, {10, "энергии,", BOTTOM},
         {11, "тыс.квтч", BOTTOM}, {12, "/ % от", BOTTOM}, {13, "отпуска в", BOTTOM},
         {14, "соответств.", BOTTOM}, {15, "сеть", BOTTOM}, {16, "", BOTTOM}, {17, "Потери", LR}},
        {{1, "Название", LR}, {2, "", BOTTOM}, {3, "в фидеры", BOTTOM}, {4, "3-20 кВ", BOTTOM},
         {5, "", BOTTOM}, {6, "в линии", LEFTBOTTOM}, {7, "0,4 кВ", BOTTOM}, {8, "", LEFTBOTTOM},
         {9, "нагрузочные", BOTTOM}, {10, "", BOTTOM}, {11, "холостого", LEFTBOTTOM},
         {12, "хода", BOTTOM}, {13, "", BOTTOM}, {14, "суммарные", LR}, {15, "сеть 0,4 кВ", LR},
         {16, "всего", LR}, {17, "напря-", LR}},
        {{2, "Абонентские", LRB}, {3, "Собственные", LRB}, {4, "Всего", LRB},
         {5, "Транзит", BOTTOM}, {6, "Всего 0,4", LRB}, {7, "Собственные", LRB},
         {8, "в линиях", BOTTOM}, {9, "в трансформаторах", LRB}, {10, "суммарные", BOTTOM},
         {11, "в трансформаторах", LRB}, {12, "в изоляции КЛ", LRB}, {13, "суммарные", LRB},
         {14, "3-20 кВ", LRB}, {15, "", LRB}, {16, "", LRB}, {17, "жения,%", LRB}},
    }, kWhite);

    for (int k = 0; k < rows.size(); ++k) {
        if (tell && (k & 0xFF) == 0)
            WaitProgress(QString(), k, rows.size());
        const QStringList &row = rows[k];
        const QString id = cellOf(row, arx::Id);
        const CellFormat f = format(LR, kindBold(id), kindFill(id));
        const int r = 9 + k;
        book.writeText(s, r, 1, nameOf(row), f);
        // The attribute index serves as the sheet column too, so arx from EnerStor to Dwpall must
        // match the heading from column 2 on. An attribute inserted in that run would shift the
        // values against their headings.
        for (int c = arx::EnerStor; c <= arx::Dwpall; ++c)
            writeValue(book, s, r, c, cellOf(row, c), f);
        writeValue(book, s, r, 17, cellOf(row, arx::DU), f);
    }
    closingRow(book, s, 9 + rows.size(), last, texts.conditions);
    marksNote(book, s, 9 + rows.size(), rows);
}

} // namespace

// Works out the full form's figures for one row without touching a workbook. Index 0 of the three
// arrays is sheet column 2 and index 15 is column 17. Averages up to column 12 are the stored
// values; bounds come from fixed shares of the losses, such as 14 % of a and 12 % of b.
FullFormValues fullFormValues(const QStringList &row)
{
    FullFormValues v{};
    const double a = numOf(row, arx::Dwpsuml), b = numOf(row, arx::Dwpsumt);
    const double c = numOf(row, arx::Dwpsumxx), d = numOf(row, arx::DwpsumIz);
    const double e = numOf(row, arx::Dwp04);
    const double lenerp = numOf(row, arx::Lenerp), lener04 = numOf(row, arx::Lener04);
    // A hundredth of the energy, so that loss divided by P is a percentage at once: an energy of
    // 200 gives P = 2, and a loss of 5 gives 2.5.
    const double P = lenerp * 0.01, Q = lener04 * 0.01;

    // Squared margins, joined below as the root of their sum, which is narrower than adding them.
    // For a = 10 and b = 5: 1.96 + 0.36 = 2.32, root 1.523, so column 6 runs from 13.477 to
    // 16.523, where plain adding would give 13 to 17.
    const double a2 = (0.14 * a) * (0.14 * a), b2 = (0.12 * b) * (0.12 * b);
    const double c2 = (0.08 * c) * (0.08 * c), d2 = (0.10 * d) * (0.10 * d);
    const double sL = std::sqrt(a2 + b2);
    const double s3 = std::sqrt(a2 + b2 + c2 + d2);
    const double sT = std::sqrt(a2 + b2 + c2 + 0.035 * e * e + d2);

    // columns 2 and 3
    v.minRow[0] = numOf(row, arx::EnerStor);
    v.avgRow[0] = lenerp;
    v.maxRow[0] = numOf(row, arx::EnerSum);
    v.minRow[1] = lener04;
    v.avgRow[1] = numOf(row, arx::Lener04s);
    v.maxRow[1] = numOf(row, arx::WStorf);

    // columns 4 to 12: the band and the stored average
    const double lo[9] = {0.86 * a, 0.88 * b, a + b - sL, 0.92 * c, 0.90 * d,
                          0.90 * d + 0.92 * c, a + b + c - s3, 0.82 * e, a + b + c + e - sT};
    // Must match lo entry by entry: index 0 is sheet column 4, index 8 is column 12. Column 9 adds
    // its two no-load bounds straight, without a root. a = 10 gives 8.6 to 11.4 in column 4.
    const double hi[9] = {1.14 * a, 1.12 * b, a + b + sL, 1.08 * c, 1.10 * d,
                          1.10 * d + 1.08 * c, a + b + c + s3, 1.18 * e, a + b + c + e + sT};
    for (int j = 0; j < 9; ++j) {
        v.minRow[2 + j] = rounded(lo[j], 3);
        v.maxRow[2 + j] = rounded(hi[j], 3);
        v.avgRow[2 + j] = numOf(row, arx::Dwpsuml + j);
    }

    // columns 13 to 17: percentages. The no-load column takes the band of
    // the whole no-load sum (column 9), like its average dwpsxx.
    const int bandCol[5] = {6, 9, 10, 11, 12};
    for (int j = 0; j < 5; ++j) {
        const bool ofLines04 = j == 3;
        const double base = ofLines04 ? Q : P;
        double mn = 0, mx = 0;
        // Keeps a zero or negative energy out of the division; the bounds then stay 0.
        if (P > 0 && base > 0) {
            // bandCol holds sheet columns and lo starts at column 4, so column 6 is lo[2]. The
            // unrounded bound is divided, which leaves a single rounding at the end.
            mn = rounded(lo[bandCol[j] - 4] / base, 2);
            mx = rounded(hi[bandCol[j] - 4] / base, 2);
        }
        v.minRow[11 + j] = mn;
        v.maxRow[11 + j] = mx;
    }
    const int avgSrc[5] = {arx::Dwpsumn, arx::Dwpsxx, arx::Dwpss, arx::Dwp04, arx::Dwpall};
    for (int j = 0; j < 5; ++j) {
        const double base = j == 3 ? Q : P;
        const double p = base > 0 ? numOf(row, avgSrc[j]) / base : 0.0;
        // Both branches leave two decimals, 2.346 becoming 2.35, but they part on negative halves:
        // for -0.5 std::round gives -1 and the floor gives 0.
        v.avgRow[11 + j] = j == 0 ? std::round(p * 100) * 0.01 : std::floor(p * 100 + 0.5) / 100;
    }
    v.du = numOf(row, arx::DU);
    return v;
}

void buildArxivWorkbook(xlsx::Workbook &book, const TableRows &rows, const ArxivFormTexts &texts)
{
    // The forms are made at once, each in a book of its own, and joined in
    // their order; the full form, the longest, tells the waiting window.
    Workbook forms[3];
    // Each job writes only its own element of forms and reads rows and texts through const
    // references, so nothing here needs a lock. The place in forms, not the job number, sets the
    // sheet order. All three jobs must be finished before the loop below moves the books out.
    runOnThreads(3, [&](int t) {
        switch (t) {
        case 0:
            fullForm(forms[1], rows, texts, true);
            break;
        case 1:
            shortForm(forms[0], rows, texts, false);
            break;
        default:
            reportForm(forms[2], rows, texts, false);
            break;
        }
    });
    for (Workbook &form : forms)
        book.appendSheets(std::move(form));
}

// Only the name goes through safeFileName, not the folder, whose separators have to survive.
// Nothing is put between the two, so Lorva_PATH must end with a separator.
QString arxivWorkbookPath(const QString &names)
{
    return Lorva_PATH + safeFileName("Архив потерь " + names) + ".xlsx";
}
