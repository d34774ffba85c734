/*
 * Walks two documents in step and fails the running test at the first difference.
 * compareDocuments() starts with plain text and block count, goes on to blocks and their runs,
 * then to the frame tree through compareFrames(), and ends with the layout. Formats are compared
 * as the text props() makes of them, so that a failure can print both sides. A failed QCOMPARE or
 * QVERIFY2 leaves only the function it stands in, which is why callers ask
 * QTest::currentTestFailed() before they go on.
 */
#pragma once
// Two documents the same for the eye: every block's text, formats and runs,
// every frame's and table cell's format (by their properties, in any order),
// and the layout at a wide and at a narrow width.
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QtTest>

namespace same_document {

inline QString props(const QTextFormat &f)
{
    QStringList out;
    // QMap iterates in ascending key order, so the order in which the properties were set does not
    // reach the text.
    const QMap<int, QVariant> p = f.properties();
    for (auto it = p.begin(); it != p.end(); ++it) {
        QString value = it.value().toString();
        // QVariant has no string form for a brush; without this branch two different brushes would
        // both read as empty.
        if (it.value().userType() == QMetaType::QBrush) {
            const QBrush b = it.value().value<QBrush>();
            value = QString("brush %1 %2").arg(b.style()).arg(b.color().name());
        } else if (it.value().userType() == qMetaTypeId<QVector<QTextLength>>()) {
            // Only the number of column widths is kept: three of them give "3 widths", whatever
            // their values.
            value = QString("%1 widths").arg(it.value().value<QVector<QTextLength>>().size());
        }
        out << QString::number(it.key(), 16) + "=" + value;
    }
    return QString::number(f.type()) + ": " + out.join(' ');
}

inline void compareFrames(QTextFrame *a, QTextFrame *b)
{
    QTextFrameFormat fa = a->frameFormat(), fb = b->frameFormat();
    // The object index is a document's own number for the object and may differ between documents
    // that look alike.
    fa.clearProperty(QTextFormat::ObjectIndex);
    fb.clearProperty(QTextFormat::ObjectIndex);
    QCOMPARE(props(fb), props(fa));
    auto *ta = qobject_cast<QTextTable *>(a), *tb = qobject_cast<QTextTable *>(b);
    QCOMPARE(bool(tb), bool(ta));
    // tb is set here as well: the comparison above has already returned if just one of the frames
    // is a table.
    if (ta) {
        QCOMPARE(tb->rows(), ta->rows());
        QCOMPARE(tb->columns(), ta->columns());
        for (int r = 0; r < ta->rows(); ++r) {
            for (int c = 0; c < ta->columns(); ++c) {
                const QTextTableCell x = ta->cellAt(r, c), y = tb->cellAt(r, c);
                // cellAt() returns a merged cell for each position it covers. With columns 0 and 1
                // merged both report column 0, so a different span fails here.
                QCOMPARE(y.row(), x.row());
                QCOMPARE(y.column(), x.column());
                QTextCharFormat fx = x.format(), fy = y.format();
                fx.clearProperty(QTextFormat::ObjectIndex);
                fy.clearProperty(QTextFormat::ObjectIndex);
                QCOMPARE(props(fy), props(fx));
            }
        }
    }
    const QList<QTextFrame *> ca = a->childFrames(), cb = b->childFrames();
    QCOMPARE(cb.size(), ca.size());
    for (int i = 0; i < ca.size(); ++i) {
        compareFrames(ca[i], cb[i]);
        if (QTest::currentTestFailed())
            return;
    }
}

// Every block's text, formats and runs, every frame's and cell's format, and
// the layout at a wide and at a narrow width.
inline void compareDocuments(QTextDocument &expected, QTextDocument &actual)
{
    QCOMPARE(actual.toPlainText(), expected.toPlainText());
    QCOMPARE(actual.blockCount(), expected.blockCount());
    // The equal block counts checked above keep b valid for as long as a is.
    for (QTextBlock a = expected.begin(), b = actual.begin(); a.isValid(); a = a.next(), b = b.next()) {
        const QByteArray at = (QString::number(a.blockNumber()) + " " + a.text()).toUtf8();
        QCOMPARE(b.text(), a.text());
        QVERIFY2(props(b.blockFormat()) == props(a.blockFormat()),
                 at + "\n" + props(a.blockFormat()).toUtf8() + "\n" + props(b.blockFormat()).toUtf8());
        QVERIFY2(props(b.charFormat()) == props(a.charFormat()), at);
        QTextBlock::iterator ra = a.begin(), rb = b.begin();
        for (; !ra.atEnd() && !rb.atEnd(); ++ra, ++rb) {
            QVERIFY2(rb.fragment().text() == ra.fragment().text(), at);
            QVERIFY2(props(rb.fragment().charFormat()) == props(ra.fragment().charFormat()),
                     at + "\n" + props(ra.fragment().charFormat()).toUtf8() + "\n"
                         + props(rb.fragment().charFormat()).toUtf8());
        }
        // The loop stops with the shorter block, so a surplus run on either side is caught here.
        QVERIFY2(ra.atEnd() && rb.atEnd(), at);
    }
    compareFrames(expected.rootFrame(), actual.rootFrame());
    if (QTest::currentTestFailed())
        return;
    // Another width wraps the lines anew, so each pass lays out both documents again; they are
    // left 240 wide.
    for (const qreal width : {1400.0, 240.0}) {
        expected.setTextWidth(width);
        actual.setTextWidth(width);
        QCOMPARE(actual.size(), expected.size());
        QAbstractTextDocumentLayout *la = expected.documentLayout(), *lb = actual.documentLayout();
        for (QTextBlock a = expected.begin(), b = actual.begin(); a.isValid(); a = a.next(), b = b.next())
            QCOMPARE(lb->blockBoundingRect(b), la->blockBoundingRect(a));
    }
}

} // namespace same_document

using same_document::compareDocuments;
