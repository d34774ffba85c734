// Every form at its default size and the default font: the text of every
// label, button, check box and group box title fits its widget.
#include "AppStyle.h"
#include "CDlgKatLin.h"
#include "CDlgKatTR.h"
#include "CDlgTblFid04.h"
#include "CDlgTblUch04.h"
#include "CDlgTblUchFID.h"
#include "CGrafik.h"
#include "FormFit.h"
#include "Globals.h"
#include "TestEnv.h"
#include "TypedNumbers.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QRegularExpression>
#include <QHeaderView>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>
#include <QTableWidget>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

int textWidth(const QWidget *w, const QString &text, bool mnemonic)
{
    return w->fontMetrics().size(mnemonic ? Qt::TextShowMnemonic : 0, text).width();
}

QString describe(const QWidget *w, const QString &text, int need, int have)
{
    return QString("%1 \"%2\": text %3 px, room %4 px")
        .arg(w->objectName(), QString(text).replace('\n', ' '))
        .arg(need)
        .arg(have);
}

// The clipped texts of a label, or nothing.
QStringList labelClips(const QLabel *l)
{
    const QString text = l->text();
    if (text.isEmpty())
        return {};
    const bool rich = l->textFormat() == Qt::RichText
                      || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(),
                                                  -l->margin());
    if (l->wordWrap()) {
        // a wrapped text must find room in the height
        const int need = l->heightForWidth(l->width());
        if (need > l->height())
            return {describe(l, text, need, l->height()) + " (height)"};
        return {};
    }
    QSize need;
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(l->font());
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        need = QSize(qCeil(doc.idealWidth()), qCeil(doc.size().height()));
    } else {
        need = l->fontMetrics().size(0, text);
    }
    if (need.width() > room.width())
        return {describe(l, text, need.width(), room.width())};
    if (need.height() > room.height() + 2)
        return {describe(l, text, need.height(), room.height()) + " (height)"};
    return {};
}

int iconRoom(const QAbstractButton *b)
{
    return b->icon().isNull() ? 0 : b->iconSize().width() + 4;
}

QStringList buttonClips(const QAbstractButton *b)
{
    const QString text = b->text();
    if (text.isEmpty())
        return {};
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = text;
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    const QStyle *style = b->style();
    int room = b->width();
    if (qobject_cast<const QPushButton *>(b)) {
        room = style->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
    } else if (qobject_cast<const QCheckBox *>(b)) {
        room = style->subElementRect(QStyle::SE_CheckBoxContents, &opt, b).width();
    } else if (qobject_cast<const QRadioButton *>(b)) {
        room = style->subElementRect(QStyle::SE_RadioButtonContents, &opt, b).width();
    } else if (const auto *t = qobject_cast<const QToolButton *>(b)) {
        if (t->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return {};
        room = b->width() - 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    } else if (QByteArray(b->metaObject()->className()) == "QToolBoxButton") {
        // the tab of a tool box page: 30 px of the tab's slant, then the
        // small icon and the text (elided when it does not fit)
        const int icon = style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, b);
        room = b->width() - 30 - (b->icon().isNull() ? 12 : icon + 13);
        const int need = textWidth(b, text, true);
        return need > room ? QStringList{describe(b, text, need, room)} : QStringList();
    }
    const int need = textWidth(b, text, true) + iconRoom(b);
    if (need > room)
        return {describe(b, text, need, room)};
    return {};
}

QStringList groupBoxClips(const QGroupBox *g)
{
    if (g->title().isEmpty())
        return {};
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = g->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (g->isCheckable())
        opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (g->isFlat())
        opt.features |= QStyleOptionFrame::Flat;
    const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt,
                                                   QStyle::SC_GroupBoxLabel, g);
    if (label.left() < 0 || label.right() >= g->width())
        return {describe(g, g->title(), label.right() + 1, g->width()) + " (title)"};
    // the style draws the title into that rectangle, bold
    QFont bold = g->font();
    bold.setBold(true);
    const int drawn = QFontMetrics(bold).horizontalAdvance(g->title());
    if (drawn > label.width())
        return {describe(g, g->title(), drawn, label.width()) + " (title, drawn)"};
    return {};
}

// A widget that its parents (or the window) cut off: part of it lies
// outside the ones it is placed in.
QStringList cutOff(const QWidget *w, const QWidget *top)
{
    QRect r = w->rect();
    for (const QWidget *p = w; p != top; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(p->parentWidget()))
            return {};  // scrolled into view when needed
        r = r.translated(p->pos()) & p->parentWidget()->rect();
    }
    if (r.width() < w->width() - 1 || r.height() < w->height() - 1)
        return {QString("%1: %2 x %3 px of %4 x %5 px inside its window")
                    .arg(w->objectName())
                    .arg(r.width())
                    .arg(r.height())
                    .arg(w->width())
                    .arg(w->height())};
    return {};
}

QStringList windowClips(const QWidget *top)
{
    QStringList clips;
    for (const QLabel *l : top->findChildren<QLabel *>())
        if (l->isVisibleTo(top) && !l->text().isEmpty())
            clips += labelClips(l) + cutOff(l, top);
    for (const QAbstractButton *b : top->findChildren<QAbstractButton *>())
        if (b->isVisibleTo(top) && !qobject_cast<const QAbstractItemView *>(b->parentWidget()))
            clips += buttonClips(b) + cutOff(b, top);
    // a group box's frame may run out of sight; its title and its
    // children may not
    for (const QGroupBox *g : top->findChildren<QGroupBox *>())
        if (g->isVisibleTo(top))
            clips += groupBoxClips(g) + (g->title().isEmpty() ? QStringList() : cutOff(g, top));
    return clips;
}

// Header and cell texts wider than their column (a cut text with its whole
// text as tooltip is fine), lists in cells whose current entry is cut, and
// with wholeView shown columns beyond the table's view.
QStringList tableClips(const QTableWidget *t, bool wholeView)
{
    QStringList clips;
    const int view = t->viewport()->width();
    const int margin = 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1);
    for (int c = 0; c < t->columnCount(); ++c) {
        if (t->isColumnHidden(c))
            continue;
        const int width = t->columnWidth(c);
        const QString name = t->horizontalHeaderItem(c) ? t->horizontalHeaderItem(c)->text()
                                                        : QString::number(c);
        const int right = t->columnViewportPosition(c) + width;
        if (wholeView && right > view)
            clips << QString("column \"%1\" ends at %2 px, view %3 px").arg(name).arg(right).arg(view);
        QStyleOptionHeader opt;
        opt.initFrom(t->horizontalHeader());
        opt.text = name;
        opt.section = c;
        const QSize header = t->style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(),
                                                           t->horizontalHeader());
        if (header.width() > width)
            clips << QString("header \"%1\": %2 px, column %3 px").arg(name).arg(header.width()).arg(width);
        for (int r = 0; r < t->rowCount(); ++r) {
            if (t->isRowHidden(r))
                continue;
            if (const auto *box = qobject_cast<const QComboBox *>(t->cellWidget(r, c))) {
                QStyleOptionComboBox o;
                o.initFrom(box);
                o.rect = QRect(0, 0, width, t->rowHeight(r));
                const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &o,
                                                                 QStyle::SC_ComboBoxEditField, box);
                const int need = box->fontMetrics().horizontalAdvance(box->currentText());
                if (need > field.width())
                    clips << QString("list in \"%1\" row %2 \"%3\": %4 px, room %5 px")
                                 .arg(name).arg(r).arg(box->currentText()).arg(need).arg(field.width());
                continue;
            }
            const QTableWidgetItem *it = t->item(r, c);
            if (!it || it->text().isEmpty())
                continue;
            QTextDocument tip;  // a cell whose tooltip shows its whole text
            tip.setHtml(it->toolTip());
            if (tip.toPlainText() == it->text())
                continue;
            const int need = QFontMetrics(t->font()).horizontalAdvance(it->text()) + margin;
            if (need > width)
                clips << QString("cell \"%1\" row %2 \"%3\": %4 px, column %5 px")
                             .arg(name).arg(r).arg(it->text()).arg(need).arg(width);
        }
    }
    return clips;
}

// The demo's first feeder, which has lines, transformers and 0.4 kV lines.
void setKeys()
{
    NPES = "1";
    NRES = "1";
    NZP = "1";
    NFID = "1";
    NLIN = "1";
    UNOM = 10;
}

QWidget *openTableWindow(const QString &kind, QWidget *opener)
{
    if (kind == "sections")
        return new CDlgTblUchFID(opener);
    if (kind == "lines04")
        return new CDlgTblFid04(opener);
    if (kind == "sections04")
        return new CDlgTblUch04(opener, {"1", "1", "1", "1", "1"});
    if (kind == "katlin")
        return new CDlgKatLin(opener);
    if (kind == "kattr")
        return new CDlgKatTR(opener);
    if (kind == "grafik")
        return new CGrafik(opener);
    return nullptr;
}

// First row of the sections table whose element kind (1 line, 2
// transformer) is kind.
int rowOfKind(const QTableWidget *t, int kind)
{
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->item(r, CDlgTblUchFID::colTipEl)
            && t->item(r, CDlgTblUchFID::colTipEl)->text() == QString::number(kind))
            return r;
    return -1;
}

} // namespace

class TstFormFit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void textsFit_data();
    void textsFit();
    void formsFitSmallScreen_data();
    void formsFitSmallScreen();
    void placedWithinScreen_data();
    void placedWithinScreen();
    void tableWindowsFit_data();
    void tableWindowsFit();
    void numberFieldsTakeTypedNumbers_data();
    void numberFieldsTakeTypedNumbers();
};

void TstFormFit::initTestCase()
{
    QVERIFY(allForms().size() >= 27);
    installAppStyle();
    // the program's default font under X without a desktop's settings
    QApplication::setFont(QFont("Sans Serif", 9));
    qInfo() << "default font" << QFontInfo(QApplication::font()).family()
            << "Arial:" << QFontInfo(QFont("Arial", 11)).family();
}

void TstFormFit::textsFit_data()
{
    QTest::addColumn<int>("index");
    const QVector<FormEntry> forms = allForms();
    for (int i = 0; i < forms.size(); ++i)
        QTest::newRow(forms[i].name) << i;
}

void TstFormFit::textsFit()
{
    QFETCH(int, index);
    std::unique_ptr<QWidget> window(allForms()[index].build());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QStringList clips = windowClips(window.get());
    QVERIFY2(clips.isEmpty(), qPrintable("\n  " + clips.join("\n  ")));
}

void TstFormFit::formsFitSmallScreen_data() { textsFit_data(); }

void TstFormFit::formsFitSmallScreen()
{
    // a laptop's 1366 x 768 with a panel: every window's default size, frame
    // and title bar included, fits the room left
    QFETCH(int, index);
    std::unique_ptr<QWidget> window(allForms()[index].build());
    // the report viewer, the scheme editor and the regime display are sized
    // down to the screen when they open
    const QByteArray name = allForms()[index].name;
    if (!window->isWindow() || name == "CViewHtml" || name == "CGraph_DMS" || name == "CRegimShow")
        return;
    const QSize room(1366, 768 - 32);
    const QSize need = window->size() + QSize(8, 40);
    QVERIFY2(need.width() <= room.width() && need.height() <= room.height(),
             qPrintable(QString("%1 x %2").arg(need.width()).arg(need.height())));
}

void TstFormFit::placedWithinScreen_data()
{
    QTest::addColumn<QString>("window");
    for (const char *w : {"sections", "lines04", "sections04", "katlin", "kattr", "grafik"})
        QTest::newRow(w) << QString(w);
}

void TstFormFit::placedWithinScreen()
{
    // opened from a window standing near the screen's right edge, a table
    // window still lies wholly on the (offscreen 800 x 600) screen
    QFETCH(QString, window);
    TestEnv env;
    env.copyDemo();
    setKeys();
    QWidget opener;
    opener.resize(300, 200);
    opener.move(600, 350);
    opener.show();
    std::unique_ptr<QWidget> w(openTableWindow(window, &opener));
    QVERIFY(w);
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame(w->pos(), w->size() + QSize(8, 40));
    QVERIFY2(room.contains(frame), qPrintable(QString("%1,%2 %3 x %4")
                                                  .arg(frame.x())
                                                  .arg(frame.y())
                                                  .arg(frame.width())
                                                  .arg(frame.height())));
}

void TstFormFit::tableWindowsFit_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("kind");  // the row kind shown in the panel
    QTest::newRow("sections, a line") << "sections" << 1;
    QTest::newRow("sections, a transformer") << "sections" << 2;
    QTest::newRow("0.4 kV lines") << "lines04" << 0;
    QTest::newRow("0.4 kV sections") << "sections04" << 0;
    QTest::newRow("wire book") << "katlin" << 0;
    QTest::newRow("transformer book") << "kattr" << 0;
    QTest::newRow("load graphs") << "grafik" << 0;
}

void TstFormFit::tableWindowsFit()
{
    // the real table windows at their default size on the demo: texts of
    // the window, of the headers and of the cells fit, and every shown
    // column can be seen without scrolling
    QFETCH(QString, window);
    QFETCH(int, kind);
    TestEnv env;
    env.copyDemo();
    setKeys();
    std::unique_ptr<QWidget> w(openTableWindow(window, nullptr));
    QVERIFY(w);
    // at the size of its form (the offscreen screen is smaller than the
    // windows are meant for, and they open sized down to it)
    for (const FormEntry &f : allForms()) {
        std::unique_ptr<QWidget> bare(f.build());
        if (bare->objectName() == w->objectName()) {
            w->setMinimumSize(0, 0);
            w->resize(bare->size());
            break;
        }
    }
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto *table = w->findChild<QTableWidget *>();
    QVERIFY(table && table->rowCount() > 0);
    if (kind > 0) {
        // a row of that kind shown in the panel
        const int row = rowOfKind(table, kind);
        QVERIFY(row >= 0);
        table->setCurrentCell(row, 4);
        emit table->cellClicked(row, 4);
    }
    QApplication::processEvents();
    // the sections tables show all their columns; the books and the graphs
    // (24 hours) scroll sideways
    const bool wholeView = window == "sections" || window == "sections04" || window == "lines04";
    QStringList clips = windowClips(w.get()) + tableClips(table, wholeView);
    QVERIFY2(clips.isEmpty(), qPrintable("\n  " + clips.join("\n  ")));
}

void TstFormFit::numberFieldsTakeTypedNumbers_data() { textsFit_data(); }

void TstFormFit::numberFieldsTakeTypedNumbers()
{
    // every number field of every form, typed into in the program's locale:
    // "." and "," are the decimal point, blanks part the thousands; a number
    // the field cannot keep (range, decimals) is refused with a word and the
    // field keeps its value
    QFETCH(int, index);
    ProgramLocale locale;
    TestEnv env;
    std::unique_ptr<QWidget> window(allForms()[index].build());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    for (QAbstractSpinBox *box : window->findChildren<QAbstractSpinBox *>()) {
        if (qobject_cast<QDateTimeEdit *>(box))
            continue;
        const QString name = box->objectName();
        const QByteArray kind = box->metaObject()->className();
        QVERIFY2(kind == "NumberSpinBox" || kind == "WholeSpinBox", qPrintable(name + ": " + kind));
        auto *decimal = qobject_cast<QDoubleSpinBox *>(box);
        auto *whole = qobject_cast<QSpinBox *>(box);
        QVERIFY(decimal || whole);
        const double min = decimal ? decimal->minimum() : whole->minimum();
        const double max = decimal ? decimal->maximum() : whole->maximum();
        const int decimals = decimal ? decimal->decimals() : 0;
        box->setEnabled(true);
        box->setReadOnly(false);
        box->show();
        for (const QString typed : {"1711.9", "0.75", "12.345", "1,75", "1 711,9"}) {
            // what the field must make of it, worked out apart
            const double number = QString(typed).remove(' ').replace(',', '.').toDouble();
            const QString fraction = typed.mid(typed.indexOf(QRegularExpression("[.,]")) + 1);
            const bool fits = number >= min && number <= max && fraction.size() <= decimals;
            if (decimal)
                decimal->setValue(min);
            else
                whole->setValue(int(min));
            const QString before = box->text();
            env.ui.clear();
            enterNumber(box, typed);
            const double value = decimal ? decimal->value() : whole->value();
            const QString what = name + " «" + typed + "»";
            if (fits) {
                QVERIFY2(value == number, qPrintable(what + " gave " + QString::number(value)));
                QVERIFY2(env.ui.count("notice") == 0, qPrintable(what));
            } else {
                QVERIFY2(value == min, qPrintable(what + " gave " + QString::number(value)));
                QVERIFY2(env.ui.count("notice") == 1, qPrintable(what));
                QVERIFY2(env.ui.texts("notice")[0].endsWith("Оставлено прежнее значение: "
                                                            + before.trimmed() + "."),
                         qPrintable(what + ": " + env.ui.texts("notice")[0]));
            }
            // shown with a point
            QVERIFY2(!box->text().contains(','), qPrintable(what + ": " + box->text()));
        }
    }
}

QTEST_MAIN(TstFormFit)
#include "tst_formfit.moc"
