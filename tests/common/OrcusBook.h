/*
 * Loads an xlsx file through liborcus into an in-memory document and answers questions about its
 * cells, styles and column widths. The constructor does the whole import, so ok() should be
 * checked before anything else is asked. Sheets are numbered from 0, as sheet() returns them,
 * while rows and columns count from 1 and are shifted down just before liborcus or ixion is
 * called. Cell contents come from the document's model context; looks come from its style tables,
 * reached through format().
 */
#pragma once
// Test helper: a workbook as liborcus reads it, to check the workbooks we
// write with a reader that is not ours. Rows and columns count from 1.
// Tests that use it add liborcus to their libraries and include folders.
#include <QFile>
#include <QString>
#include <QStringList>

#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>
#include <orcus/spreadsheet/sheet.hpp>
#include <orcus/spreadsheet/styles.hpp>
#include <ixion/address.hpp>
#include <ixion/model_context.hpp>

namespace ss = orcus::spreadsheet;

class OrcusBook
{
public:
    // The document gets the full xlsx grid, 1048576 rows by 16384 columns, so a cell at the far
    // edge still fits.
    explicit OrcusBook(const QString &path)
        : m_doc(ss::range_size_t{1048576, 16384}), m_factory(m_doc)
    {
        try {
            orcus::orcus_xlsx filter(&m_factory);
            filter.read_file(QFile::encodeName(path).toStdString());
            // Reached only when read_file() did not throw; otherwise m_ok stays false and m_error
            // keeps the exception's text.
            m_ok = true;
        } catch (const std::exception &e) {
            m_error = QString::fromUtf8(e.what());
        }
    }

    // false when liborcus gave up on the file (error() says why)
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }

    QStringList sheetNames() const
    {
        QStringList names;
        for (size_t i = 0; i < m_doc.get_sheet_count(); ++i) {
            const std::string_view n = m_doc.get_sheet_name(ss::sheet_t(i));
            names << QString::fromUtf8(n.data(), int(n.size()));
        }
        return names;
    }

    // The comparison is exact and case-sensitive. An unknown name gives -1, which must not be
    // passed on as a sheet number.
    int sheet(const char *name) const { return sheetNames().indexOf(QString::fromUtf8(name)); }

    bool isText(int s, int row, int col) const
    {
        // A formula cell has a type of its own, so it is neither text nor number here, whatever
        // its result.
        return m_doc.get_model_context().get_celltype(addr(s, row, col)) == ixion::celltype_t::string;
    }
    bool isNumber(int s, int row, int col) const
    {
        return m_doc.get_model_context().get_celltype(addr(s, row, col)) == ixion::celltype_t::numeric;
    }
    bool isFormula(int s, int row, int col) const
    {
        return m_doc.get_model_context().get_celltype(addr(s, row, col)) == ixion::celltype_t::formula;
    }
    bool isEmpty(int s, int row, int col) const
    {
        return m_doc.get_model_context().get_celltype(addr(s, row, col)) == ixion::celltype_t::empty;
    }
    QString text(int s, int row, int col) const
    {
        // Cells of another type give an empty string, so an empty result does not prove the cell
        // empty; isEmpty() does.
        if (!isText(s, row, col))
            return QString();
        const std::string_view v = m_doc.get_model_context().get_string_value(addr(s, row, col));
        return QString::fromUtf8(v.data(), int(v.size()));
    }
    double number(int s, int row, int col) const
    {
        // Unlike text(), this does not look at the cell's type first; ask isNumber() when the type
        // matters.
        return m_doc.get_model_context().get_numeric_value(addr(s, row, col));
    }

    // The sheet holds just an index for a cell, and the style tables turn it into the format. The
    // pointer belongs to the document, so it must not outlive this object. s has to be an existing
    // sheet.
    const ss::cell_format_t *format(int s, int row, int col) const
    {
        const ss::sheet *sh = m_doc.get_sheet(ss::sheet_t(s));
        return m_doc.get_styles().get_cell_format(sh->get_cell_format(row - 1, col - 1));
    }
    // "LRTB" letters of the thin borders of a cell
    QString borders(int s, int row, int col) const
    {
        const ss::cell_format_t *f = format(s, row, col);
        if (!f)
            return QString();
        // The format stores the border as an index into a table of its own, as it does the fill
        // and the font. Only thin edges count: thin left and bottom edges give "LB", and a thick
        // edge gives no letter.
        const ss::border_t *b = m_doc.get_styles().get_border(f->border);
        QString out;
        if (b->left.style == ss::border_style_t::thin)
            out += 'L';
        if (b->right.style == ss::border_style_t::thin)
            out += 'R';
        if (b->top.style == ss::border_style_t::thin)
            out += 'T';
        if (b->bottom.style == ss::border_style_t::thin)
            out += 'B';
        return out;
    }
    // solid fill as "#RRGGBB", "" when none
    QString fill(int s, int row, int col) const
    {
        const ss::cell_format_t *f = format(s, row, col);
        if (!f)
            return QString();
        const ss::fill_t *fl = m_doc.get_styles().get_fill(f->fill);
        if (fl->pattern_type != ss::fill_pattern_t::solid)
            return QString();
        // In a solid pattern the foreground colour is the one that shows. Two padded hex digits
        // per channel keep the length fixed: 255, 5, 171 becomes "#FF05AB".
        return QString("#%1%2%3")
            .arg(fl->fg_color.red, 2, 16, QChar('0'))
            .arg(fl->fg_color.green, 2, 16, QChar('0'))
            .arg(fl->fg_color.blue, 2, 16, QChar('0'))
            .toUpper();
    }
    bool bold(int s, int row, int col) const
    {
        const ss::cell_format_t *f = format(s, row, col);
        return f && m_doc.get_styles().get_font(f->font)->bold;
    }
    double fontSize(int s, int row, int col) const
    {
        const ss::cell_format_t *f = format(s, row, col);
        // A size of 0 means that no format was found.
        return f ? m_doc.get_styles().get_font(f->font)->size : 0;
    }
    ss::hor_alignment_t align(int s, int row, int col) const
    {
        const ss::cell_format_t *f = format(s, row, col);
        return f ? f->hor_align : ss::hor_alignment_t::unknown;
    }
    // the number format's code ("0.000"), "" for the general format
    QString numberFormat(int s, int row, int col) const
    {
        const ss::cell_format_t *f = format(s, row, col);
        if (!f)
            return QString();
        // the cell's format names the number format by its id
        const ss::styles &st = m_doc.get_styles();
        // The identifier is not a position in the table, so the entries are searched for it. An id
        // without an entry also ends as an empty string.
        for (size_t i = 0; i < st.get_number_format_count(); ++i) {
            const ss::number_format_t *n = st.get_number_format(i);
            if (n && n->identifier == f->number_format)
                return QString::fromUtf8(n->format_string.data(), int(n->format_string.size()));
        }
        return QString();
    }
    // column width as liborcus keeps it (twips)
    int width(int s, int col) const
    {
        // liborcus reports here the range of columns that share the width; the range is not used.
        ss::col_t a = 0, b = 0;
        return m_doc.get_sheet(ss::sheet_t(s))->get_col_width(col - 1, &a, &b);
    }

private:
    static ixion::abs_address_t addr(int s, int row, int col)
    {
        // ixion counts from 0 in the order sheet, row, column: row 3, column 2 (B3) becomes 2, 1.
        return ixion::abs_address_t(s, row - 1, col - 1);
    }

    // Must stay declared before m_factory, which is built on it: members are initialised in the
    // order of declaration.
    ss::document m_doc;
    ss::import_factory m_factory;
    bool m_ok = false;
    QString m_error;
};
