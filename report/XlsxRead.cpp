// Reading a workbook with liborcus, entirely in memory. The package's zip
// directory is checked against the size limits before liborcus unpacks it.
#include "Xlsx.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <orcus/spreadsheet/import_interface_view.hpp>

#include <exception>
#include <memory>
#include <vector>

namespace ss = orcus::spreadsheet;

namespace xlsx {

namespace {

quint32 le32(const uchar *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (quint32(p[3]) << 24); }
quint16 le16(const uchar *p) { return quint16(p[0] | (p[1] << 8)); }

// Walks the central directory of the zip package: the entries must lie in
// the file and their declared sizes stay within the limits.
ReadStatus checkPackage(const QByteArray &data)
{
    const auto *d = reinterpret_cast<const uchar *>(data.constData());
    const qint64 n = data.size();
    if (n < 22)
        return ReadStatus::Damaged;
    qint64 eocd = -1;
    const qint64 stop = qMax<qint64>(0, n - 22 - 65535);
    for (qint64 i = n - 22; i >= stop; --i) {
        if (le32(d + i) == 0x06054b50) {
            eocd = i;
            break;
        }
    }
    if (eocd < 0)
        return ReadStatus::Damaged;
    const quint16 entries = le16(d + eocd + 10);
    const quint32 cdSize = le32(d + eocd + 12);
    const quint32 cdOffset = le32(d + eocd + 16);
    if (entries == 0xFFFF || cdSize == 0xFFFFFFFFu || cdOffset == 0xFFFFFFFFu)
        return ReadStatus::TooLarge;  // zip64: far beyond anything we exchange
    if (entries == 0 || qint64(cdOffset) + cdSize > eocd)
        return ReadStatus::Damaged;
    if (entries > Workbook::kMaxEntries)
        return ReadStatus::TooLarge;
    qint64 pos = cdOffset;
    qint64 total = 0;
    for (int e = 0; e < entries; ++e) {
        if (pos + 46 > eocd || le32(d + pos) != 0x02014b50)
            return ReadStatus::Damaged;
        const quint32 packed = le32(d + pos + 20);
        const quint32 unpacked = le32(d + pos + 24);
        const quint32 local = le32(d + pos + 42);
        if (packed == 0xFFFFFFFFu || unpacked == 0xFFFFFFFFu)
            return ReadStatus::TooLarge;
        if (qint64(local) + 30 + packed > n)
            return ReadStatus::Damaged;
        total += unpacked;
        if (total > Workbook::kMaxUnpackedSize)
            return ReadStatus::TooLarge;
        pos += 46 + le16(d + pos + 28) + le16(d + pos + 30) + le16(d + pos + 32);
    }
    return ReadStatus::Ok;
}

QString text(std::string_view s)
{
    return QString::fromUtf8(s.data(), int(s.size()));
}

} // namespace

// Collects what liborcus reports into a Workbook. Shared strings may arrive
// after the sheets, so string cells keep their index until the end.
class WorkbookReader : public ss::iface::import_factory
{
public:
    explicit WorkbookReader(Workbook *wb) : m_wb(wb) {}

    struct Strings : public ss::iface::import_shared_strings
    {
        std::vector<QString> list;
        QHash<QString, size_t> index;
        QString runs;

        size_t append(std::string_view s) override
        {
            list.push_back(text(s));
            return list.size() - 1;
        }
        size_t add(std::string_view s) override
        {
            const QString t = text(s);
            const auto it = index.constFind(t);
            if (it != index.constEnd())
                return it.value();
            list.push_back(t);
            index.insert(t, list.size() - 1);
            return list.size() - 1;
        }
        void set_segment_font(size_t) override {}
        void set_segment_bold(bool) override {}
        void set_segment_italic(bool) override {}
        void set_segment_font_name(std::string_view) override {}
        void set_segment_font_size(double) override {}
        void set_segment_font_color(orcus::spreadsheet::color_elem_t,
                                    orcus::spreadsheet::color_elem_t,
                                    orcus::spreadsheet::color_elem_t,
                                    orcus::spreadsheet::color_elem_t) override
        {
        }
        void append_segment(std::string_view s) override { runs += text(s); }
        size_t commit_segments() override
        {
            list.push_back(runs);
            runs.clear();
            return list.size() - 1;
        }
    };

    class SheetImport;

    struct View : public ss::iface::import_sheet_view
    {
        WorkbookReader *owner = nullptr;
        int sheet = 0;
        void set_sheet_active() override { owner->m_active = sheet; }
        void set_split_pane(double, double, const ss::address_t &, ss::sheet_pane_t) override {}
        void set_frozen_pane(ss::col_t, ss::row_t, const ss::address_t &,
                             ss::sheet_pane_t) override
        {
        }
        void set_selected_range(ss::sheet_pane_t, ss::range_t) override {}
    };

    struct Formula : public ss::iface::import_formula
    {
        WorkbookReader *owner = nullptr;
        int sheet = 0;
        ss::row_t row = 0;
        ss::col_t col = 0;
        Cell result;

        void set_position(ss::row_t r, ss::col_t c) override
        {
            row = r;
            col = c;
            result = Cell();
        }
        void set_formula(ss::formula_grammar_t, std::string_view) override {}
        void set_shared_formula_index(size_t) override {}
        void set_result_string(std::string_view value) override
        {
            result.kind = Cell::Text;
            result.text = text(value);
        }
        void set_result_value(double value) override
        {
            result.kind = Cell::Number;
            result.number = value;
        }
        void set_result_bool(bool value) override
        {
            result.kind = Cell::Text;
            result.text = value ? QStringLiteral("true") : QStringLiteral("false");
        }
        void set_result_empty() override { result = Cell(); }
        void commit() override { owner->put(sheet, row, col, result); }
    };

    class SheetImport : public ss::iface::import_sheet
    {
    public:
        SheetImport(WorkbookReader *owner, int sheet) : m_owner(owner), m_sheet(sheet)
        {
            m_view.owner = owner;
            m_view.sheet = sheet;
            m_formula.owner = owner;
            m_formula.sheet = sheet;
        }
        ss::iface::import_sheet_view *get_sheet_view() override { return &m_view; }
        ss::iface::import_formula *get_formula() override { return &m_formula; }

        void set_auto(ss::row_t row, ss::col_t col, std::string_view s) override
        {
            Cell c;
            c.kind = Cell::Text;
            c.text = text(s);
            m_owner->put(m_sheet, row, col, c);
        }
        void set_string(ss::row_t row, ss::col_t col, ss::string_id_t sindex) override
        {
            if (m_owner->accept(m_sheet, row, col))
                m_owner->m_pending.push_back({m_sheet, row, col, sindex});
        }
        void set_value(ss::row_t row, ss::col_t col, double value) override
        {
            Cell c;
            c.kind = Cell::Number;
            c.number = value;
            m_owner->put(m_sheet, row, col, c);
        }
        void set_bool(ss::row_t row, ss::col_t col, bool value) override
        {
            Cell c;
            c.kind = Cell::Text;
            c.text = value ? QStringLiteral("true") : QStringLiteral("false");
            m_owner->put(m_sheet, row, col, c);
        }
        void set_date_time(ss::row_t row, ss::col_t col, int year, int month, int day, int hour,
                           int minute, double second) override
        {
            Cell c;
            c.kind = Cell::Text;
            c.text = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                                       minute, int(second));
            m_owner->put(m_sheet, row, col, c);
        }
        void set_format(ss::row_t, ss::col_t, size_t) override {}
        void set_format(ss::row_t, ss::col_t, ss::row_t, ss::col_t, size_t) override {}
        void fill_down_cells(ss::row_t, ss::col_t, ss::row_t) override {}
        ss::range_size_t get_sheet_size() const override
        {
            ss::range_size_t size;
            size.rows = Workbook::kMaxRows;
            size.columns = Workbook::kMaxCols;
            return size;
        }

    private:
        WorkbookReader *m_owner;
        int m_sheet;
        View m_view;
        Formula m_formula;
    };

    ss::iface::import_shared_strings *get_shared_strings() override { return &m_strings; }

    ss::iface::import_sheet *append_sheet(ss::sheet_t index, std::string_view name) override
    {
        if (index != ss::sheet_t(m_sheets.size()))
            return nullptr;
        Workbook::Sheet s;
        s.name = text(name);
        m_wb->m_sheets.append(s);
        m_sheets.push_back(std::make_unique<SheetImport>(this, int(index)));
        return m_sheets.back().get();
    }
    ss::iface::import_sheet *get_sheet(std::string_view name) override
    {
        const int i = m_wb->sheetIndex(text(name));
        return i >= 0 && size_t(i) < m_sheets.size() ? m_sheets[i].get() : nullptr;
    }
    ss::iface::import_sheet *get_sheet(ss::sheet_t index) override
    {
        return index >= 0 && size_t(index) < m_sheets.size() ? m_sheets[index].get() : nullptr;
    }
    void finalize() override {}

    // After the whole package has been read.
    void resolve()
    {
        for (const Pending &p : m_pending) {
            Cell c;
            if (p.sid < m_strings.list.size()) {
                c.kind = Cell::Text;
                c.text = m_strings.list[p.sid];
            }
            store(p.sheet, p.row, p.col, c);
        }
        m_pending.clear();
        if (m_active >= 0 && m_active < m_wb->m_sheets.size())
            m_wb->m_active = m_active;
    }

    bool tooLarge() const { return m_tooLarge; }

private:
    struct Pending
    {
        int sheet;
        ss::row_t row;
        ss::col_t col;
        size_t sid;
    };

    bool accept(int sheet, ss::row_t row, ss::col_t col)
    {
        if (sheet < 0 || sheet >= m_wb->m_sheets.size() || row < 0
            || row >= Workbook::kMaxRows || col < 0 || col >= Workbook::kMaxCols)
            return false;
        if (++m_cells > Workbook::kMaxCells) {
            m_tooLarge = true;
            return false;
        }
        return true;
    }
    void put(int sheet, ss::row_t row, ss::col_t col, const Cell &c)
    {
        if (accept(sheet, row, col))
            store(sheet, row, col, c);
    }
    void store(int sheet, ss::row_t row, ss::col_t col, Cell c)
    {
        auto &rows = m_wb->m_sheets[sheet].rows;
        if (c.kind == Cell::Empty || (c.kind == Cell::Text && c.text.isEmpty())) {
            auto r = rows.find(row + 1);
            if (r != rows.end()) {
                r->remove(col + 1);
                if (r->isEmpty())
                    rows.erase(r);
            }
            return;
        }
        if (c.kind == Cell::Text && c.text.size() > Workbook::kMaxTextLength)
            c.text.truncate(Workbook::kMaxTextLength);
        c.format = -1;
        rows[row + 1][col + 1] = c;
    }

    Workbook *m_wb;
    Strings m_strings;
    std::vector<std::unique_ptr<SheetImport>> m_sheets;
    std::vector<Pending> m_pending;
    qint64 m_cells = 0;
    int m_active = 0;
    bool m_tooLarge = false;
};

ReadStatus Workbook::loadData(const QByteArray &data, Workbook *out)
{
    *out = Workbook();
    if (data.size() > kMaxFileSize)
        return ReadStatus::TooLarge;
    const ReadStatus package = checkPackage(data);
    if (package != ReadStatus::Ok)
        return package;
    const auto *blob = reinterpret_cast<const unsigned char *>(data.constData());
    Workbook wb;
    WorkbookReader reader(&wb);
    try {
        if (!orcus::orcus_xlsx::detect(blob, size_t(data.size())))
            return ReadStatus::Damaged;
        orcus::orcus_xlsx filter(&reader);
        filter.read_stream(std::string_view(data.constData(), size_t(data.size())));
    } catch (const std::exception &) {
        return ReadStatus::Damaged;
    } catch (...) {
        return ReadStatus::Damaged;
    }
    if (reader.tooLarge())
        return ReadStatus::TooLarge;
    reader.resolve();
    if (wb.m_sheets.isEmpty())
        return ReadStatus::Damaged;
    *out = wb;
    return ReadStatus::Ok;
}

ReadStatus Workbook::load(const QString &path, Workbook *out)
{
    *out = Workbook();
    QFile f(path);
    if (!QFileInfo(path).isFile())
        return ReadStatus::Missing;
    if (f.size() > kMaxFileSize)
        return ReadStatus::TooLarge;
    if (!f.open(QIODevice::ReadOnly))
        return ReadStatus::Damaged;
    const QByteArray data = f.read(kMaxFileSize + 1);
    return loadData(data, out);
}

} // namespace xlsx
