#include "ArxivFile.h"

#include "FileUtil.h"
#include "UiSeam.h"
#include "XmlGuard.h"
#include "XmlScan.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace {

const char *kMergeTitle = "Ошибка добаления в архив";

// Column of every attrArx name.
const QHash<QString, int> &arxColumns()
{
    static const QHash<QString, int> columns = [] {
        QHash<QString, int> h;
        for (int j = 0; j < attrArx.size(); ++j)
            h.insert(attrArx[j], j);
        return h;
    }();
    return columns;
}

void readHeader(const QXmlStreamReader &xml, ResPoter &block)
{
    const QXmlStreamAttributes attrs = xml.attributes();
    block.period = attrs.value("period").toString();
    block.year = attrs.value("year").toString();
    block.npes = attrs.value("npes").toString();
    block.nres = attrs.value("nres").toString();
    block.type = attrs.value("type").toString();
}

QStringList readRow(const QXmlStreamReader &xml)
{
    QStringList row;
    row.reserve(attrArx.size());
    for (int j = 0; j < attrArx.size(); ++j)
        row.append(QString());
    const QHash<QString, int> &columns = arxColumns();
    for (const QXmlStreamAttribute &a : xml.attributes()) {
        const int j = columns.value(a.name().toString(), -1);
        if (j >= 0)
            row[j] = a.value().toString().trimmed();
    }
    return row;
}

bool isElement(const QXmlStreamReader &xml, const char *name)
{
    return xml.name() == QLatin1String(name);
}

} // namespace

QVector<ResPoter> parseArxivBlocks(const QByteArray &data, ArxivRead *status)
{
    QVector<ResPoter> blocks;
    ResPoter current;
    const XmlInput input(data);
    QXmlStreamReader xml;
    input.attach(xml);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (isElement(xml, "PoteriEn")) {
            if (!current.rows.isEmpty())
                blocks.append(current);
            current = ResPoter();
            readHeader(xml, current);
        } else if (isElement(xml, "ResArxiv")) {
            current.rows.append(readRow(xml));
        }
    }
    input.finish(xml);
    if (!current.rows.isEmpty())
        blocks.append(current);
    if (status)
        *status = xml.hasError() ? ArxivRead::Incomplete : ArxivRead::Complete;
    return blocks;
}

QVector<ResPoter> readArxivFile(const QString &path, ArxivRead *status)
{
    QByteArray data;
    switch (readXmlFile(path, &data)) {
    case XmlFile::Missing:
        if (status)
            *status = ArxivRead::Missing;
        return {};
    case XmlFile::TooLarge:
    case XmlFile::ReadError:
        if (status)
            *status = ArxivRead::Incomplete;
        return {};
    case XmlFile::Ok:
        break;
    }
    return parseArxivBlocks(data, status);
}

ResPoter parsePoteriBlock(const QByteArray &data, ArxivRead *status)
{
    ResPoter block;
    const XmlInput input(data);
    QXmlStreamReader xml;
    input.attach(xml);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (isElement(xml, "PoteriEn"))
            readHeader(xml, block);
        else if (isElement(xml, "ResArxiv"))
            block.rows.append(readRow(xml));
    }
    input.finish(xml);
    if (status)
        *status = xml.hasError() ? ArxivRead::Incomplete : ArxivRead::Complete;
    return block;
}

QByteArray arxivXmlBytes(const QVector<ResPoter> &blocks, QString *error)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    int rows = 0;
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement("ArxivPot");
    xml.writeAttribute("created", nowStamp());
    xml.writeAttribute("modeling_authority", "TAVIR");
    for (const ResPoter &block : blocks) {
        xml.writeStartElement("PoteriEn");
        xml.writeAttribute("period", xmlSafeText(block.period));
        xml.writeAttribute("year", xmlSafeText(block.year));
        xml.writeAttribute("npes", xmlSafeText(block.npes));
        xml.writeAttribute("nres", xmlSafeText(block.nres));
        xml.writeAttribute("type", xmlSafeText(block.type));
        for (const QStringList &row : block.rows) {
            xml.writeStartElement("ResArxiv");
            for (int j = 0; j < attrArx.size(); ++j)
                xml.writeAttribute(attrArx[j], j < row.size() ? xmlSafeText(row[j]) : QString());
            xml.writeEndElement();
        }
        xml.writeEndElement();
        rows += block.rows.size();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    if (error) {
        error->clear();
        // every block and row must read back
        if (xml.hasError())
            *error = "ошибка записи XML";
        else if (countXmlElements(data, "PoteriEn") != blocks.size()
                 || countXmlElements(data, "ResArxiv") != rows)
            *error = "записанный документ не читается";
    }
    return data;
}

QString nonFiniteValue(const ResPoter &block)
{
    // ener_stor and every column after it hold numbers
    for (const QStringList &row : block.rows)
        for (int j = 2; j < row.size() && j < attrArx.size(); ++j) {
            bool ok = false;
            const QString text = row[j].trimmed();
            const double v = text.toDouble(&ok);
            const QString lower = text.toLower();
            if ((ok && !std::isfinite(v)) || lower.contains("nan") || lower.contains("inf"))
                return row.value(1) + ", " + attrArx[j] + " = " + row[j];
        }
    return QString();
}

void mergeArxivBlock(QVector<ResPoter> &blocks, const ResPoter &block)
{
    bool matched = false;
    for (ResPoter &stored : blocks) {
        if (stored.period == block.period && stored.year == block.year
            && stored.npes == block.npes && stored.nres == block.nres) {
            stored = block;
            matched = true;
        }
    }
    if (!matched)
        blocks.append(block);
}

bool SaveArxiv()
{
    const QString poteriPath = Lorva_PATH + "poteri.xml";
    const QString arxivPath = Lorva_PATH + "arxiv10.xml";

    QFile poteri(poteriPath);
    if (!poteri.open(QIODevice::ReadOnly)) {
        ShowWarning(kMergeTitle, "Нет файла " + poteriPath);
        return false;
    }
    const QByteArray poteriBytes = poteri.readAll();
    poteri.close();

    // A cut-off result file would replace a stored calculation by part of it.
    ArxivRead poteriStatus = ArxivRead::Complete;
    const ResPoter block = parsePoteriBlock(poteriBytes, &poteriStatus);
    if (poteriStatus != ArxivRead::Complete) {
        ShowWarning(kMergeTitle, "Файл результатов поврежден, данные не добавлены -" + poteriPath);
        return false;
    }
    // a result that is no number would stay in every later report
    const QString bad = nonFiniteValue(block);
    if (!bad.isEmpty()) {
        ShowWarning(kMergeTitle, "В файле результатов недопустимое значение (" + bad
                                     + "), данные не добавлены -" + poteriPath);
        return false;
    }

    if (!QFile::exists(arxivPath)) {
        if (!writeFileAtomic(arxivPath, poteriBytes)) {
            ShowWarning(kMergeTitle, "Невозможно создать файл -" + arxivPath);
            return false;
        }
        ShowWarning("Информация", "Данные добалены в архив");
        return true;
    }

    ArxivRead arxivStatus = ArxivRead::Complete;
    QVector<ResPoter> blocks = readArxivFile(arxivPath, &arxivStatus);
    if (arxivStatus == ArxivRead::Missing) {
        ShowWarning(kMergeTitle, "Невозможно прочитать файл -" + arxivPath);
        return false;
    }
    // Writing back what was read before the damage would drop the rest.
    if (arxivStatus == ArxivRead::Incomplete) {
        ShowWarning(kMergeTitle,
                    "Файл архива прочитан не полностью, данные не добавлены -" + arxivPath);
        return false;
    }

    mergeArxivBlock(blocks, block);
    QString error;
    const QByteArray data = arxivXmlBytes(blocks, &error);
    if (!error.isEmpty()) {
        ShowWarning(kMergeTitle, "Невозможно создать файл -" + arxivPath + " (" + error + ")");
        return false;
    }
    if (!writeFileAtomic(arxivPath, data, Lorva_PATH + "arxiv10.bak")) {
        ShowWarning(kMergeTitle, "Невозможно создать файл -" + arxivPath);
        return false;
    }
    ShowWarning("Информация", "Данные добалены в архив");
    return true;
}
