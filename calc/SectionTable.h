#pragma once
// The feeder sections (uch_fid) as the engine works with them: numbers,
// flags and ids, built once per read, with the texts of a row at hand for
// the pages. A run over many centres shares one table (CalcSession).
#include "Globals.h"
#include "TableXml.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

#include "XmlScan.h"

namespace calc {

class SectionScanPart;

class SectionTable
{
public:
    // Flags of a row (bits of flags()).
    enum Flag : quint16 {
        Connected = 1,      // podkt "0"
        Transformer = 2,    // tip_el "2"
        LineColour = 4,     // tip_el "1" (the report's line rows)
        Consumer = 8,       // kbal "1": on the consumer's balance
        Meter = 16,         // uchet_top "1"
        OffLV = 32,         // podkn "1"
        FeederTg = 64,      // ind_tg "0": the feeder's tan phi
        OwnGraph = 128,     // ind_graf not "0" and tip_graf not "0"
    };
    // Text columns kept for the pages and the regime arrays.
    enum Text { TName, TOff, TKind, TLen, TLoadKind, TLoad, TTg, TOffLV, TKey, TMeter, TOwnTg,
                TextCount };

    // The rows of a table read as texts (columns attrUchFid).
    static std::shared_ptr<const SectionTable> fromRows(const TableRows &rows);
    // uch_fid.xml read once: straight from its bytes when the one-pass scan
    // takes the document, else through ReadShablonXML (the same rows, the
    // same messages and status).
    static std::shared_ptr<const SectionTable> read(TableRead *status = nullptr);
    // Only the rows of one owner (their leading keys npes, nres, nzp, nfid,
    // as many as given), in table order, read by ReadOwnerRows (through the
    // owner index beside the file while it holds); with none, read().
    static std::shared_ptr<const SectionTable> read(const QStringList &owner,
                                                    TableRead *status = nullptr);

    int size() const { return int(m_start.size()); }
    int start(int r) const { return m_start[r]; }
    int end(int r) const { return m_end[r]; }
    quint16 flags(int r) const { return m_flags[r]; }
    int loadKind(int r) const { return m_loadKind[r]; }
    double len(int r) const { return m_len[r]; }
    double load(int r) const { return m_load[r]; }
    double tg(int r) const { return m_tg[r]; }
    // brand (kod_el) and tip_graf as ids into their distinct texts
    int brand(int r) const { return m_brand[r]; }
    const QString &brandText(int id) const { return m_brands[id]; }
    int brandCount() const { return m_brands.size(); }
    int graph(int r) const { return m_graph[r]; }
    const QString &graphText(int id) const { return m_graphs[id]; }
    int graphCount() const { return m_graphs.size(); }
    // a text of row r as the reader gives it
    QString text(int r, Text t) const;

    // Rows of a centre, in table order, by feeder (nfid text).
    QHash<QString, QVector<int>> feedersOf(const QString &npes, const QString &nres,
                                           const QString &nzp) const;

    struct Builder;

private:
    // the scanned parts of uch_fid.xml as one table (the parts are freed)
    static std::shared_ptr<SectionTable> joinParts(
        std::vector<std::unique_ptr<SectionScanPart>> &parts);
    QVector<int> m_start, m_end, m_loadKind, m_brand, m_graph;
    QVector<double> m_len, m_load, m_tg;
    QVector<quint16> m_flags;
    QStringList m_brands, m_graphs;
    // owner keys npes, nres, nzp, nfid as ids into their texts
    QVector<int> m_keys[4];
    QStringList m_keyTexts[4];
    // texts: from rows (m_texts[t][r]) or read again from the row's start
    // tag in m_bytes (m_rowAt[r]: where it begins)
    QVector<QString> m_texts[TextCount];
    QByteArray m_bytes;
    QVector<quint32> m_rowAt;
    // centre (npes, nres, nzp ids) -> rows
    QHash<quint64, QVector<int>> m_centres;
    void indexCentres();
};

// A part of uch_fid.xml scanned into rows of its own.
class SectionScanPart : public XmlScanHandler
{
public:
    virtual SectionTable::Builder &builder() = 0;
};

}  // namespace calc
