// Regime scene: feeder model, calculation results and the picture built from
// the stored scheme.
#include "CalcRadial.h"
#include "RegimFixture.h"
#include "RegimItems.h"
#include "RegimScene.h"
#include "SchemeRows.h"

#include <QtTest>

// Drives a RegimScene over a small feeder in stages and compares its arrays and drawn items with
// known values. ReadModelRegim numbers the sections and nodes first; results are then stored under
// those indices by TakeResults or ReadRegim_, ChangeVal picks the set shown, and AddGraph_ draws
// the stored scheme. ShowModel is tested as a single call that yields the picture or a failure
// code of 1. The feeder and voltage class come from globals such as NFID and UNOM, so each test
// sets what it needs before the call that reads them.
Q_DECLARE_METATYPE(QColor)

class TstRegimScene : public QObject
{
    Q_OBJECT
private slots:
    void model();
    void nodeNumbersSorted();
    void resultsByHand();
    void resultsOfCalculation();
    void calculationTakesTheRowsRead();
    void changeVal();
    void picture();
    void pictureTwice();
    void pictureClass110();
    void transformerSizeIsInteger();
    void noScheme();
    void noSections();
    void noCentre();
    // QtTest pairs this slot with colourTexts by the _data suffix and runs the test once per row,
    // so both must be renamed together.
    void colourTexts_data();
    void colourTexts();
};

namespace {
// Adds the comparison itself, true counting as 1. Items without a section or node in the model are
// counted too, because the type alone decides.
int countType(const QGraphicsScene &s, int type)
{
    int n = 0;
    for (QGraphicsItem *i : s.items())
        n += i->type() == type;
    return n;
}

// Returns the items of one class from the bottom of the stacking order to the top. The cast rests
// on type() alone, so T::Type must be unique among the item classes put on the scene.
template <class T> QList<T *> itemsOf(const QGraphicsScene &s)
{
    QList<T *> out;
    for (QGraphicsItem *i : s.items(Qt::AscendingOrder))
        if (i->type() == T::Type)
            out << static_cast<T *>(i);
    return out;
}
}  // namespace

void TstRegimScene::model()
{
    fc::Case k;
    rf::writeFeeder(k);
    NFID = "1";
    RegimScene s;
    s.ReadModelRegim();
    // The second row has no name, so its label is made from its end nodes: "Участок 5-2".
    QCOMPARE(s.m_SectionLabels.toList(),
             (QList<QString>{"уч 0-5", "Участок 5-2", "уч 5-11", "уч 2-12", "уч 2-20"}));
    QCOMPARE(s.m_SchemeText[0], QString("AC-70 2 км"));
    QCOMPARE(s.m_SchemeText[1], QString("AC-70 1.5 км"));
    QCOMPARE(s.m_SchemeText[2], QString("ТМ-400"));
    QCOMPARE(s.m_Kbal.toList(), (QList<int>{0, 0, 0, 1, 0}));
    QCOMPARE(s.m_Podkt.toList(), (QList<int>{0, 0, 0, 0, 1}));
    // This order defines the node index used below: 0, 2, 5, 11, 12, 20 become 0 to 5.
    QCOMPARE(s.m_NodeLabels.toList(),
             (QList<QString>{"Узел 0", "Узел 2", "Узел 5", "Узел 11", "Узел 12", "Узел 20"}));
    QCOMPARE(s.m_KeyIndex.value("2012"), 3);
    // node 5 (index 2): starts sections 1 and 2, ends section 0
    const int first = s.m_NodeSecFirst[2];
    QCOMPARE(s.m_NodeSecCount[2], 3);
    // A node's block lists the sections that start at it, then those that end at it. For node 5
    // these are 5-2, 5-11 and 0-5; m_AdjNode holds the far ends at the same positions: nodes 2, 11
    // and 0, as indices 1, 3 and 0.
    QCOMPARE(s.m_AdjSec.mid(first, 3).toList(), (QList<int>{1, 2, 0}));
    QCOMPARE(s.m_AdjNode.mid(first, 3).toList(), (QList<int>{1, 3, 0}));
    // node 0 first at position 0; blocks without gaps
    QCOMPARE(s.m_NodeSecFirst[0], 0);
    int next = 0;
    for (int n = 0; n < s.m_NodeLabels.size(); ++n) {
        QCOMPARE(s.m_NodeSecFirst[n], next);
        next += s.m_NodeSecCount[n];
    }
    // Five sections, each entered once at both of its ends, give 10 entries.
    QCOMPARE(next, 10);
    QCOMPARE(s.m_NodeUnom.toList(), QVector<double>(6, 10.0).toList());
}

// Nodes are ordered as numbers: as text, 10 would come before 2. The rows are stored out of order
// on purpose, and the length must keep its text, so "1.20" does not become "1.2".
void TstRegimScene::nodeNumbersSorted()
{
    TestEnv env;
    NPES = NRES = NZP = NFID = "1";
    TableRows rows{fx::line(10, 2, "A", 1.20, {{"name", ""}}), fx::line(0, 10, "A", 1)};
    rows[0][attrUchFid.indexOf("dl")] = "1.20";
    // The leading zero must vanish from both label and key, otherwise the lookup of "7" below
    // would fail.
    rows[1][attrUchFid.indexOf("nyzlk")] = "07";
    saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", rows);
    RegimScene s;
    s.ReadModelRegim();
    QCOMPARE(s.m_NodeLabels.toList(), (QList<QString>{"Узел 0", "Узел 2", "Узел 7", "Узел 10"}));
    QCOMPARE(s.m_NodeIndex.value("7"), 2);
    QCOMPARE(s.m_SectionLabels[0], QString("Участок 10-2"));
    QCOMPARE(s.m_SchemeText[0], QString("A 1.20 км"));
}

// Feeds hand-made arrays to TakeResults to pin down matching, padding and units without running a
// calculation.
void TstRegimScene::resultsByHand()
{
    fc::Case k;
    rf::writeFeeder(k);
    NFID = "1";
    RegimScene s;
    s.ReadModelRegim();
    CalcRadial c;
    c.m_NodeNames = {"0", "5", "2", "11", "0", "77"};
    // The names above stand in another order, so the expected values tell the two lists apart:
    // node 2 gets 10.1, the value at its place here, whereas its place among the names would give
    // 10.3. The voltages beyond these four numbers are ignored.
    c.m_NodeNumbers = {0, 2, 5, 11};
    c.m_Umax = {10.5, 10.1, 10.3, 9.9, 1, 2, 3};
    c.m_Uavg = {10.4, 10.2, 10.35, 10.0};
    // Sections are matched by key. 999 is unknown to the scene, so its 7 is dropped; 2012 puts
    // 0.25 at section index 3; 5011 and 2020 are absent here and stay 0.
    c.m_UchKeys = {"5", "5002", "999", "2012"};
    c.m_Pmax = {1.5, 0.5, 7, 0.25};
    c.m_Pavg = {0.75, 0.25, 7, 0.125};
    c.m_Qavg = {0.001, 0, 0, 0};
    c.m_dPxx = {0, 0, 0, 1.3};
    c.m_Kzmax = {0.3};  // shorter arrays read as 0
    c.m_Wp = {828698, 1500};  // kWh
    c.m_dWp = {786, 0.4};
    QCOMPARE(s.TakeResults(c), 0);
    QCOMPARE(s.m_MaxU.toList(), (QList<double>{10.5, 10.1, 10.3, 9.9, 0, 0}));
    QCOMPARE(s.m_AvgU.toList(), (QList<double>{10.4, 10.2, 10.35, 10.0, 0, 0}));
    QCOMPARE(s.m_MaxP.toList(), (QList<double>{1.5, 0.5, 0, 0.25, 0}));
    // Mean powers are multiplied by 1000, so 0.75 becomes 750, while the maximum powers above are
    // taken unchanged. Code that compares the two sets must allow for this.
    QCOMPARE(s.m_AvgP.toList(), (QList<double>{750, 250, 0, 125, 0}));
    QCOMPARE(s.m_AvgQ[0], 1.0);
    QCOMPARE(s.m_MaxKz.toList(), (QList<double>{0.3, 0, 0, 0, 0}));
    QCOMPARE(s.m_MaxdPxx[3], 1.3);
    // the energy set in thousand kWh, as the legend says
    QCOMPARE(s.m_EnWp[0], 828.698);
    QCOMPARE(s.m_EnWp[1], 1.5);
    QCOMPARE(s.m_EndWp[0], 0.786);
    QCOMPARE(s.m_EndWp[1], 0.0004);
    // Taking results also selects the maximum set for display, without a call of ChangeVal.
    QCOMPARE(s.m_ShowP, s.m_MaxP);
    QCOMPARE(s.m_ShowU, s.m_MaxU);
    QCOMPARE(s.m_Rating.toList(), QVector<double>(5, 0.0).toList());
    QCOMPARE(s.m_Mark.toList(), QVector<int>(5, 0).toList());
    // no node names: nothing taken
    CalcRadial none;
    RegimScene s2;
    s2.ReadModelRegim();
    QCOMPARE(s2.TakeResults(none), 1);
    QVERIFY(s2.m_ShowU.isEmpty());
}

void TstRegimScene::resultsOfCalculation()
{
    fc::Case k;
    rf::writeFeeder(k);
    NFID = "1";
    RegimScene s;
    s.ReadModelRegim();
    QCOMPARE(s.ReadRegim_(), 0);
    CalcRadial c;
    // A separate run with the same feeder serves as the reference for what the scene stored.
    c.CalcUR("1", 2, 0, 0, 0);
    const int nodes[] = {0, 2, 5, 11, 12};
    for (int number : nodes) {
        // Scene and calculation may hold a node at different positions, so each side is looked up
        // by node number.
        const int k2 = s.m_NodeIndex.value(QString::number(number));
        const int pos = c.m_NodeNumbers.indexOf(number);
        QVERIFY(pos >= 0);
        QCOMPARE(s.m_MaxU[k2], c.m_Umax[pos]);
        QCOMPARE(s.m_AvgU[k2], c.m_Uavg[pos]);
        if (number < 10)
            QVERIFY(s.m_MaxU[k2] > 9 && s.m_MaxU[k2] <= 10.0);
        else  // behind a transformer: its lower voltage
            QVERIFY(s.m_MaxU[k2] > 0.3 && s.m_MaxU[k2] <= 0.4);
    }
    // voltages fall along the feeder; the switched-off end keeps 0
    QVERIFY(s.m_MaxU[s.m_NodeIndex["2"]] < s.m_MaxU[s.m_NodeIndex["5"]]);
    QVERIFY(s.m_MaxU[s.m_NodeIndex["5"]] < s.m_MaxU[s.m_NodeIndex["0"]]);
    QCOMPARE(s.m_MaxU[s.m_NodeIndex["20"]], 0.0);
    // the head section carries the flows of both transformers plus losses
    QVERIFY(s.m_MaxP[0] > s.m_MaxP[1] && s.m_MaxP[1] > 0);
    // Position 0 is the head section on both sides here; the factor 1000 is the scaling of mean
    // powers.
    QCOMPARE(s.m_AvgP[0], c.m_Pavg[0] * 1000);
    QCOMPARE(s.m_MaxP[4], 0.0);
    QVERIFY(s.m_EndWp[0] > 0);
}

void TstRegimScene::calculationTakesTheRowsRead()
{
    // the section table is read once: the calculation works on the feeder's
    // rows the scene read, not on a read of its own
    fc::Case k;
    rf::writeFeeder(k);
    NFID = "1";
    CalcRadial c;
    // The reference has to be calculated while the section table still exists, since it is removed
    // before the scene calculates.
    c.CalcUR("1", 2, 0, 0, 0);
    RegimScene s;
    s.ReadModelRegim();
    QVERIFY(QFile::remove(k.env.path("uch_fid.xml")));
    QCOMPARE(s.ReadRegim_(), 0);
    for (int number : {0, 2, 5, 11, 12}) {
        const int pos = c.m_NodeNumbers.indexOf(number);
        QVERIFY(pos >= 0);
        QCOMPARE(s.m_MaxU[s.m_NodeIndex.value(QString::number(number))], c.m_Umax[pos]);
    }
    QCOMPARE(s.m_AvgP[0], c.m_Pavg[0] * 1000);
    QCOMPARE(s.m_MaxP[1], c.m_Pmax[1]);
    // Rules out a pass in which both sides are merely zero.
    QVERIFY(s.m_MaxP[0] > 0);
}

// Mode 0 shows the maximum set, 1 the mean set and 2 the energy set; after mode 3 the mean powers
// are still shown. The sets are not complete: the mean view borrows dPxx from the maximum set, and
// the energy view goes with mean voltages and drops. The calls run in sequence, so returning to 0
// also proves that the energy values are replaced again.
void TstRegimScene::changeVal()
{
    fc::Case k;
    rf::writeFeeder(k);
    NFID = "1";
    RegimScene s;
    s.ReadModelRegim();
    QCOMPARE(s.ReadRegim_(), 0);
    s.ChangeVal(1);
    QCOMPARE(s.m_ShowP, s.m_AvgP);
    QCOMPARE(s.m_ShowU, s.m_AvgU);
    QCOMPARE(s.m_ShowdPxx, s.m_MaxdPxx);
    QCOMPARE(s.m_ShowKz, s.m_AvgKz);
    s.ChangeVal(3);
    QCOMPARE(s.m_ShowP, s.m_AvgP);
    s.ChangeVal(2);
    QCOMPARE(s.m_ShowP, s.m_EnWp);
    QCOMPARE(s.m_ShowdPxx, s.m_EndWpxx);
    QCOMPARE(s.m_ShowU, s.m_AvgU);
    QCOMPARE(s.m_ShowdU, s.m_AvgdU);
    s.ChangeVal(0);
    QCOMPARE(s.m_ShowdU, s.m_MaxdU);
    QCOMPARE(s.m_ShowdPxx, s.m_MaxdPxx);
}

// Compares the whole picture with the stored scheme. An item whose key is not in the model is
// still drawn, with index -1, so code that uses m_Index on the result arrays must test for it
// first.
void TstRegimScene::picture()
{
    fc::Case k;
    rf::writeFeeder(k);
    k.env.writeFile("sxemafid.xml", rf::schemeXml());
    NFID = "1";
    RegimScene s;
    QCOMPARE(s.ShowModel(), 0);
    QCOMPARE(s.m_BkText, QString("rgb(10,20,30)"));
    QCOMPARE(s.m_BkColor, QColor(10, 20, 30));
    QCOMPARE(countType(s, BussItem::Type), 7);
    QCOMPARE(countType(s, VLKLs_Item::Type), 4);  // the one-vertex line is left out
    QCOMPARE(countType(s, Transf2s::Type), 2);
    const QColor cls(255, 178, 102);
    for (BussItem *b : itemsOf<BussItem>(s)) {
        QCOMPARE(b->m_Color, cls);
        QCOMPARE(b->brush().color(), cls);
        QCOMPARE(b->m_Kind, 1);
        if (b->m_ItemKey == "99")
            QCOMPARE(b->m_Index, -1);
        if (b->m_ItemKey == "12") {
            QCOMPARE(b->m_Index, 4);
            QCOMPARE(b->pos(), QPointF(900, 300));
            QCOMPARE(b->rect(), QRectF(0, 0, 25, 6));
            QCOMPARE(b->m_LabelX, 11.0);
            QCOMPARE(b->m_LabelY, -20.0);
        }
        if (b->m_ItemKey == "20")
            QCOMPARE(b->m_HideLabel, 1);
    }
    // width: node at x 900, w 25 -> 1015; height: y 700.5 -> 700 + 90
    QCOMPARE(s.m_SceneWidth, 1015);
    QCOMPARE(s.m_SceneHeight, 790);
    QCOMPARE(s.sceneRect(), QRectF(0, 0, 1015, 790));
    const QList<VLKLs_Item *> lines = itemsOf<VLKLs_Item>(s);
    for (VLKLs_Item *l : lines) {
        QCOMPARE(l->m_Color, cls);
        QCOMPARE(l->m_PenWidth, 1.0);
        if (l->m_ItemKey == "5002") {
            QCOMPARE(l->path().elementCount(), 3);  // empty and three-number pieces skipped
            QCOMPARE(QPointF(l->path().elementAt(2)), QPointF(520, 103));
        }
        if (l->m_ItemKey == "777")
            QCOMPARE(l->m_Index, -1);
    }
    // Label places of sections are kept by section index, not on the drawn item: index 1 is 5002
    // and index 2 is the transformer 5011.
    QCOMPARE(s.m_SectionLabelX[1], 150);
    QCOMPARE(s.m_SectionLabelY[1], 90);
    QCOMPARE(s.m_SectionLabelX[2], 330);
    for (Transf2s *t : itemsOf<Transf2s>(s)) {
        QCOMPARE(t->zValue(), 1100.0);
        // Half of the stored 20 x 40, so that the rotation turns the symbol about its own centre.
        QCOMPARE(t->transformOriginPoint(), QPointF(10, 20));
        if (t->m_ItemKey == "5011") {
            QCOMPARE(t->rotation(), 90.0);
            QCOMPARE(t->m_ColorHV, cls);
            QCOMPARE(t->m_ColorLV, QColor(192, 192, 192));
        } else {
            QCOMPARE(t->m_Kbal, 1);
            QCOMPARE(t->m_ColorHV, QColor(255, 153, 204));
            QCOMPARE(t->m_ColorLV, QColor(255, 153, 204));
        }
    }
    QCOMPARE(s.m_FindNames,
             (QStringList{"уч 0-5", "Участок 5-2", "уч 2-20", "уч 5-11", "уч 2-12"}));
    QCOMPARE(s.m_FindKinds.toList(), (QList<int>{4, 4, 4, 2, 2}));
    QCOMPARE(s.m_FindItems[3]->type(), int(Transf2s::Type));
    QCOMPARE(k.env.ui.count("notice"), 0);
}

// Drawing again must refill the search lists instead of appending to them. clear() deletes the
// items, so any pointer kept from the first picture would dangle.
void TstRegimScene::pictureTwice()
{
    fc::Case k;
    rf::writeFeeder(k);
    k.env.writeFile("sxemafid.xml", rf::schemeXml());
    NFID = "1";
    RegimScene s;
    QCOMPARE(s.ShowModel(), 0);
    const QStringList names = s.m_FindNames;
    s.clear();
    QCOMPARE(s.AddGraph_(), 0);
    QCOMPARE(s.m_FindNames, names);
    // 7 node bars, 4 lines and 2 transformers.
    QCOMPARE(s.items().size(), 13);
    QCOMPARE(s.m_FindItems.size(), 5);
    QVERIFY(s.items().contains(s.m_FindItems[0]));
}

void TstRegimScene::pictureClass110()
{
    fc::Case k;
    rf::writeFeeder(k);
    k.env.writeFile("sxemafid.xml", rf::schemeXml());
    NFID = "1";
    RegimScene s;
    s.ReadModelRegim();
    // Set after the model is read: AddGraph_ looks at the class when it draws, so the next picture
    // changes colour and width without another read.
    UNOM = 110;
    QCOMPARE(s.AddGraph_(), 0);
    for (VLKLs_Item *l : itemsOf<VLKLs_Item>(s)) {
        QCOMPARE(l->m_Color, QColor(204, 204, 0));
        QCOMPARE(l->m_PenWidth, 2.0);
    }
    s.clear();
    UNOM = 2500;  // class 10: black, widest pen
    QCOMPARE(s.AddGraph_(), 0);
    for (VLKLs_Item *l : itemsOf<VLKLs_Item>(s)) {
        QCOMPARE(l->m_Color, QColor(0, 0, 0));
        QCOMPARE(l->m_PenWidth, 5.0);
    }
}

void TstRegimScene::transformerSizeIsInteger()
{
    fc::Case k;
    rf::writeFeeder(k);
    QByteArray xml = rf::schemeXml();
    // A decimal text is not accepted as an integer size, so "40.0" reads as 0 while the other
    // transformer keeps 20. Should the fixture's text change, this replacement would do nothing
    // and the width check would fail with 20.
    xml.replace("w=\"20\" h=\"40\" key=\"5011\"", "w=\"40.0\" h=\"40\" key=\"5011\"");
    k.env.writeFile("sxemafid.xml", xml);
    NFID = "1";
    RegimScene s;
    QCOMPARE(s.ShowModel(), 0);
    for (Transf2s *t : itemsOf<Transf2s>(s))
        QCOMPARE(t->m_Width, t->m_ItemKey == "5011" ? 0 : 20);
}

void TstRegimScene::noScheme()
{
    fc::Case k;
    rf::writeFeeder(k);
    k.env.writeFile("sxemafid.xml", rf::schemeXml("rgb(1,2,3)", "2"));  // another feeder's
    NFID = "1";
    RegimScene s;
    QCOMPARE(s.ShowModel(), 1);
    QCOMPARE(s.items().size(), 0);
    QCOMPARE(k.env.ui.texts("notice"),
             QStringList{"В архиве схем нет сохраненной схемы. Создайте схему в редакторе схем"});
}

void TstRegimScene::noSections()
{
    fc::Case k;
    rf::writeFeeder(k);
    // The scheme is stored for this very feeder, so the failure comes from the missing sections
    // and not from a missing picture.
    k.env.writeFile("sxemafid.xml", rf::schemeXml("rgb(1,2,3)", "3"));
    NFID = "3";  // a feeder without rows and without results
    RegimScene s;
    QCOMPARE(s.ShowModel(), 1);
    QCOMPARE(s.items().size(), 0);
    QVERIFY(s.m_NodeLabels.isEmpty());
}

void TstRegimScene::noCentre()
{
    TestEnv env;
    NPES = NRES = NZP = NFID = "1";
    RegimScene s;
    QCOMPARE(s.ShowModel(), 1);  // no tables at all: warnings, no crash
    QCOMPARE(s.items().size(), 0);
}

void TstRegimScene::colourTexts_data()
{
    QTest::addColumn<QString>("text");
    // A QColor column needs the metatype declaration at the top.
    QTest::addColumn<QColor>("colour");
    QTest::newRow("transparent") << "transparent" << QColor(0, 0, 0, 0);
    // The word is matched by exact case, unlike the rgb prefix; unrecognised text gives opaque
    // black.
    QTest::newRow("Transparent") << "Transparent" << QColor(0, 0, 0);
    QTest::newRow("upper") << "RGB(232,252,232)" << QColor(232, 252, 232);
    QTest::newRow("blanks") << "rgb(232, 252, 232)" << QColor(232, 252, 232);
    QTest::newRow("mixed") << "rGb (232,252,232)" << QColor(232, 252, 232);
    // Exactly three parts are required; with two or four the result is black.
    QTest::newRow("two") << "rgb(1,2)" << QColor(0, 0, 0);
    QTest::newRow("four") << "rgb(1,2,3,4)" << QColor(0, 0, 0);
    // A part that is not a number counts as 0 and the others are kept.
    QTest::newRow("letter") << "rgb(a,2,3)" << QColor(0, 2, 3);
    // A value above 255 gives an invalid colour, which does not compare equal to black.
    QTest::newRow("out of range") << "rgb(300,2,3)" << QColor();
}

void TstRegimScene::colourTexts()
{
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    QCOMPARE(getColorFromRgbString(text), colour);
}

// The test class is declared in this source, so its moc output has to be included after it.
QTEST_MAIN(TstRegimScene)
#include "tst_regimscene.moc"
