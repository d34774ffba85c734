// Every number field of the program against the data it edits: a field
// shows and takes at least the decimals the demo's tables and reference
// books are written with, and the fields that edit one column agree, so that
// what one window stores another shows whole and takes again.
#include "CDlgKatLin.h"
#include "CDlgKatTR.h"
#include "CDlgTblFid04.h"
#include "CDlgTblUch04.h"
#include "CDlgTblUchFID.h"
#include "CDlgVvodRES.h"
#include "CGrafik.h"
#include "DSBDelegate.h"
#include "FormFit.h"
#include "Globals.h"
#include "TestEnv.h"

#include <QAbstractSpinBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTableView>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

namespace {

// The column ("table.attribute") each number field of a form edits; an
// empty column: the field holds no stored value (what it says is given).
const QMap<QString, QString> &formFields()
{
    static const QMap<QString, QString> fields{
        {"CDlgArxiv/spinBox", ""},          // the year whose periods are shown
        {"CDlgFID/tgFID", "fider.tg_fid"},
        {"CDlgFID/nomGraf", "fider.nom_graf"},
        {"CDlgFID/KzFID", "fider.k_zapol"},
        {"CDlgFID/KforFID", "fider.k_for"},
        {"CDlgFID/KminFID", "fider.k_min"},
        {"CDlgFID/OtklFID", "fider.podkl"},
        {"CDlgFID/WotpFID", "fider.enerp"},
        {"CDlgFID/Wotp04", "fider.ener04"},
        {"CDlgFID/DolaZad", "fider.dola04"},
        {"CDlgKatLin/Line_L", ""},          // the length of the book's panel
        {"CDlgRES/SpinTemp", "res.temp"},
        {"CDlgTKZ/spinTKZ", "zentr.TKZ"},
        {"CDlgTKZ/Dlina", ""},              // the estimate's own inputs
        {"CDlgTKZ/S_TR", ""},
        {"CDlgTblUchFID/DlinaSpin", "uch_fid.dl"},
        {"CDlgTblUchFID/EnerSpin", "uch_fid.nagr"},
        {"CDlgTblUchFID/TgSpin", "uch_fid.tg_tp"},
        {"CDlgTblUchFID/spinGraf", "uch_fid.tip_graf"},
        {"CDlgVvodRES/SpinKZ", "fider04.k_zap"},
        {"CDlgVvodRES/SpinTG", "fider04.tg"},
        {"CDlgVvodRES/SpinDR", "fider04.d_rasp"},
        {"CDlgVvodRES/SpinDN", "fider04.d_n"},
        {"CDlgZP/Wab", "zentr.ener_stor"},
        {"CDlgZP/tgZP", "zentr.tg_zp"},
        {"CDlgZP/UnomZP", "zentr.unom"},
        {"CDlgZP/UmaxZP", "zentr.umax"},
        {"CDlgZP/UminZP", "zentr.umin"},
        {"CDlgZP/KzZP", "zentr.k_zapol"},
        {"CDlgZP/KfZP", "zentr.k_for"},
        {"CDlgZP/KminZP", "zentr.k_min"},
        {"CDlgZP/nomGraf", "zentr.nom_graf"},
        {"CDlgZP/TkzZP", "zentr.TKZ"},
        {"CPrintPreview/m_PageNumber", ""},  // the page shown
        {"CparamUCH/DlinaSpin", "uch_fid.dl"},
        {"CparamUch0/DlinaSpin", "uch_04.dl"},
        {"Lorva10/Period", "taskparam.year"},
        {"Lorva10/kHoliday", "taskparam.kholi"},
        {"Lorva10/TempMec", "taskparam.temp"},
        {"Lorva10/kPn", "taskparam.korPn"},
    };
    return fields;
}

// The decimals each column is written with in the demo's tables, reference
// books, graphs and settings: the most digits after a point of any value.
QMap<QString, int> dataDecimals()
{
    static const QRegularExpression number("^-?\\d+(?:\\.(\\d*))?$");
    QMap<QString, int> out;
    const QDir demo(TestEnv::sourceDir() + "/demo");
    for (const QString &file : demo.entryList({"*.xml"}, QDir::Files)) {
        QFile f(demo.filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString table = QFileInfo(file).completeBaseName();
        QXmlStreamReader xml(&f);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            for (const QXmlStreamAttribute &a : xml.attributes()) {
                const QRegularExpressionMatch m = number.match(a.value().toString());
                if (!m.hasMatch())
                    continue;
                const QString key = table + "." + a.name().toString();
                out[key] = qMax(out.value(key), m.captured(1).size());
            }
        }
    }
    return out;
}

struct Field {
    QString where;   // the form and widget, or the table window and column
    QString column;  // "table.attribute"
    int decimals;
};

int decimalsOf(const QAbstractSpinBox *box)
{
    const auto *d = qobject_cast<const QDoubleSpinBox *>(box);
    return d ? d->decimals() : 0;
}

// The number cells of a table window: one field per column with a cell
// editor of numbers.
void addCellEditors(const QAbstractItemView *view, const QString &where, const QString &table,
                    const QStringList &attrs, QVector<Field> *out)
{
    for (int c = 0; c < attrs.size(); ++c)
        if (const auto *d = qobject_cast<DSBDelegate *>(view->itemDelegateForColumn(c)))
            out->append({where + " column " + attrs[c], table + "." + attrs[c], d->decimals()});
}

} // namespace

class TstFieldDecimals : public QObject
{
    Q_OBJECT
private slots:
    void fieldsTakeTheDataDecimals();
};

void TstFieldDecimals::fieldsTakeTheDataDecimals()
{
    TestEnv env;
    env.copyDemo();
    QVector<Field> fields;
    QStringList problems;

    // the number fields of every form: each names the column it edits
    for (const FormEntry &form : allForms()) {
        std::unique_ptr<QWidget> window(form.build());
        for (const QAbstractSpinBox *box : window->findChildren<QAbstractSpinBox *>()) {
            if (qobject_cast<const QDateTimeEdit *>(box))
                continue;
            const QString key = QString(form.name) + "/" + box->objectName();
            if (!formFields().contains(key)) {
                problems << key + ": a number field not listed here (which column does it edit?)";
                continue;
            }
            if (!formFields().value(key).isEmpty())
                fields.append({key, formFields().value(key), decimalsOf(box)});
        }
    }

    // the cell editors of the table windows on the demo's first feeder
    NPES = NRES = NZP = NFID = NLIN = "1";
    UNOM = 10;
    {
        CDlgTblUchFID w(nullptr);
        addCellEditors(w.tableWgt, "sections table", "uch_fid", attrUchFid, &fields);
    }
    {
        CDlgTblFid04 w(nullptr);
        addCellEditors(w.tableWgt, "0.4 kV lines table", "fider04", attrFid04, &fields);
    }
    {
        CDlgTblUch04 w(nullptr, {"1", "1", "1", "1", "1"});
        addCellEditors(w.tableWgt, "0.4 kV sections table", "uch_04", attrUch04, &fields);
    }
    {
        CDlgKatLin w(nullptr);
        addCellEditors(w.tableWgt, "wire book", "kat_lin", attrL, &fields);
    }
    {
        CDlgKatTR w(nullptr);
        addCellEditors(w.tableWgt, "transformer book", "kat_tr", attrTR, &fields);
    }
    {
        CGrafik w(nullptr);
        QStringList hours{"nom"};
        for (int h = 1; h <= 24; ++h)
            hours << "t" + QString::number(h);
        addCellEditors(w.tableWgt, "load graphs", "grafiki", hours, &fields);
    }
    {
        CDlgVvodRES w(nullptr);
        addCellEditors(w.tableZP, "data entry, centres", "zentr", attrZP, &fields);
        addCellEditors(w.tableFid, "data entry, feeders", "fider", attrFid, &fields);
        addCellEditors(w.tableTR, "data entry, transformers", "uch_fid", attrUchFid, &fields);
    }

    // at least the data's decimals; one number of decimals per column
    const QMap<QString, int> data = dataDecimals();
    QVERIFY(data.value("kat_tr.Px") == 3 && data.value("zentr.umax") == 2);
    QMap<QString, QVector<Field>> byColumn;
    for (const Field &f : qAsConst(fields)) {
        byColumn[f.column].append(f);
        if (f.decimals < data.value(f.column))
            problems << QString("%1: %2 decimals, %3 holds values with %4")
                            .arg(f.where)
                            .arg(f.decimals)
                            .arg(f.column)
                            .arg(data.value(f.column));
    }
    for (auto it = byColumn.cbegin(); it != byColumn.cend(); ++it) {
        QStringList seen;
        bool differ = false;
        for (const Field &f : it.value()) {
            seen << f.where + " " + QString::number(f.decimals);
            differ = differ || f.decimals != it.value().first().decimals;
        }
        if (differ)
            problems << it.key() + " is edited with different decimals: " + seen.join(", ");
    }
    // every column the forms name is one the data hold
    for (const QString &column : formFields())
        if (!column.isEmpty() && !data.contains(column))
            problems << column + ": no such column in the demo's data";
    QVERIFY2(problems.isEmpty(), qPrintable("\n  " + problems.join("\n  ")));
    QVERIFY(fields.size() > 60);
}

QTEST_MAIN(TstFieldDecimals)
#include "tst_fielddecimals.moc"
