/*
 * Feeds small networks, written as short strings, to checkSections() and compares the returned
 * messages with the expected list, text and order included. parse() turns a string into
 * CheckSection rows; the _data functions supply strings and messages, and feeder() and line04()
 * run the check with its flag set to true and to false. A network without faults gives an empty
 * list. The other two tests cover checkInt() and a network of 40000 sections. The tests share no
 * state, so their order does not matter.
 */
#include "SectionCheck.h"

#include <QtTest>

namespace {
// "0-1" line, "2-3T" transformer, "1-2x" switched off
QVector<CheckSection> parse(const QString &text)
{
    QVector<CheckSection> rows;
    // The loop variable is a copy, because chop() below shortens it.
    for (QString part : text.split(' ', Qt::SkipEmptyParts)) {
        CheckSection s;
        // The x has to come off first: "1-2Tx" becomes "1-2T" and then "1-2". In "1-2xT" the x
        // would stay in the node text and the section would not be marked off.
        if (part.endsWith('x')) {
            s.off = 1;
            part.chop(1);
        }
        if (part.endsWith('T')) {
            s.kind = 2;
            part.chop(1);
        }
        const QStringList n = part.split('-');
        // value() gives an empty string for a missing part and toInt() gives 0 for text that is no
        // number, so a slip in a test string turns into node 0 without any error.
        s.a = n.value(0).toInt();
        s.b = n.value(1).toInt();
        rows << s;
    }
    return rows;
}
} // namespace

class TstSectionCheck : public QObject
{
    Q_OBJECT
private slots:
    void feeder_data();
    void feeder();
    void line04_data();
    void line04();
    void readsIntegers();
    void largeFeederIsQuick();
};

void TstSectionCheck::feeder_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("chain") << "0-1 1-2 2-3T" << QStringList();
    // Section 2-1 hangs on node 1, so it is turned to run 1-2 and the chain reaches its
    // transformer.
    QTest::newRow("reversed section oriented") << "0-1 2-1 2-3T" << QStringList();
    QTest::newRow("repeated section dropped") << "0-1 1-2T 0-1" << QStringList();
    QTest::newRow("reversed repeat dropped") << "0-1 1-2T 1-0" << QStringList();
    QTest::newRow("transformer then reversed line kept")
        << "0-1T 1-0"
        << QStringList{"*** Участок 1-0 присоединен к трансформаторной ветви"};
    QTest::newRow("line then reversed transformer dropped") << "0-1 1-0T"
        << QStringList{"Предупреждение: Линия 0-1 - тупиковая линия без ТП"};
    // Section 3-2 is named 2-3 in the messages. The ring text is expected twice with a warning in
    // between, so both the repeat and the order are part of the contract.
    QTest::newRow("ring") << "0-1 1-2 1-3 3-2 2-4T"
        << QStringList{"*** Участок 2-3 образует кольцо",
                       "Предупреждение: Линия 1-3 - тупиковая линия без ТП",
                       "*** Участок 2-3 образует кольцо",
                       "Предупреждение: Линия 2-3 - тупиковая линия без ТП"};
    QTest::newRow("single line") << "0-1"
        << QStringList{"Предупреждение: Линия 0-1 - тупиковая линия без ТП"};
    QTest::newRow("behind transformer") << "0-1 1-2T 2-3"
        << QStringList{"*** Участок 2-3 присоединен к трансформаторной ветви",
                       "Предупреждение: Линия 2-3 - тупиковая линия без ТП"};
    // The space in "0 -5" belongs to the expected text, since the lists are compared character by
    // character.
    QTest::newRow("two heads") << "0-1 0-5 1-2T 5-6T"
        << QStringList{"*** Участок 0 -5 повторяется головной участок"};
    // Only node 7, where the loose part begins, is named; 8 and 9 are not.
    QTest::newRow("unconnected") << "0-1 1-2T 7-8 8-9T"
        << QStringList{"*** Узел 7 не связан с остальной схемой фидера"};
    QTest::newRow("behind off")
        << "0-1 1-2x 2-3 3-4 4-5T"
        << QStringList{"*** Узел 3 находится за отключенным участком",
                       "*** Узел 4 находится за отключенным участком",
                       "*** Узел 5 находится за отключенным участком",
                       "Предупреждение: Линия 0-1 - тупиковая линия без ТП"};
    QTest::newRow("all off") << "0-1x 1-2Tx" << QStringList{"Предупреждение: Фидер отключен"};
    // Section 1-2T is still on, so the missing head is reported here and not the feeder as a
    // whole, as in the row above.
    QTest::newRow("head off") << "0-1x 1-2T"
        << QStringList{"*** Головной участок не найден или отключен"};
    QTest::newRow("no head") << "1-2 2-3T"
        << QStringList{"*** Узел 1 не связан с остальной схемой фидера",
                       "*** Головной участок не найден или отключен"};
    QTest::newRow("repeated node") << "0-1 1-1T"
        << QStringList{"*** Участок 1-1 образует кольцо", "*** Участок 1-1 повторяется узел",
                       "*** Участок 1-1 образует кольцо", "*** Участок 1-1 образует кольцо",
                       "*** Участок 1-1 присоединен к трансформаторной ветви"};
    // the second head is reached through the ring and turned round (2-0)
    QTest::newRow("ring through the head node") << "0-1 0-2 1-3 2-3 4-3 3-5T"
        << QStringList{"Предупреждение: Линия 3-4 - тупиковая линия без ТП"};
}

void TstSectionCheck::feeder()
{
    QFETCH(QString, rows);
    QFETCH(QStringList, messages);
    const QStringList got = checkSections(parse(rows), true);
    if (got != messages) qDebug() << got;
    QCOMPARE(got, messages);
}

void TstSectionCheck::line04_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QStringList>("messages");
    // The same string draws a dead-end warning in feeder_data(); with the flag false a line may
    // end without a transformer.
    QTest::newRow("single") << "0-1" << QStringList();
    QTest::newRow("tree") << "0-1 1-2 1-3 3-4" << QStringList();
    QTest::newRow("reversed repeat dropped") << "0-1 1-2 2-1" << QStringList();
    QTest::newRow("ring") << "0-1 1-2 2-3 3-1"
        << QStringList{"*** Участок 1-3 образует кольцо", "*** Участок 1-3 образует кольцо"};
    QTest::newRow("behind off") << "0-1 1-2x 2-3"
        << QStringList{"*** Узел 3 находится за отключенным участком"};
    QTest::newRow("unconnected") << "0-1 5-6" << QStringList{"*** Узел 5 не связан с остальной схемой фидера"};
}

void TstSectionCheck::line04()
{
    QFETCH(QString, rows);
    QFETCH(QStringList, messages);
    const QStringList got = checkSections(parse(rows), false);
    if (got != messages) qDebug() << got;
    QCOMPARE(got, messages);
}

void TstSectionCheck::readsIntegers()
{
    QCOMPARE(checkInt("12"), 12);
    QCOMPARE(checkInt(" 7 "), 7);
    QCOMPARE(checkInt(""), 0);
    // A number with anything but blanks around it gives 0, not the digits read so far.
    QCOMPARE(checkInt("1."), 0);
    QCOMPARE(checkInt("abc"), 0);
}

void TstSectionCheck::largeFeederIsQuick()
{
    // a long chain with a branch and a transformer at every node: no messages
    QVector<CheckSection> rows;
    // Two sections per step make 40000 rows and a chain 20000 deep, so work that grows with the
    // square of the count would show in the run time.
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        CheckSection line;
        line.a = i;
        line.b = i + 1;
        rows << line;
        CheckSection tr;
        tr.a = i + 1;
        // These nodes run from 100000 to 119999 and the chain from 0 to 20000, so the numbers
        // cannot meet and form a ring.
        tr.b = 100000 + i;
        tr.kind = 2;
        rows << tr;
    }
    QVERIFY(checkSections(rows, true).isEmpty());
}

QTEST_APPLESS_MAIN(TstSectionCheck)
#include "tst_sectioncheck.moc"
