// Every form at its default size and the default font: the text of every
// label, button, check box and group box title fits its widget.
#include "AppStyle.h"
#include "FormFit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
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

} // namespace

class TstFormFit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void textsFit_data();
    void textsFit();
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
    QStringList clips;
    const QWidget *top = window.get();
    for (const QLabel *l : window->findChildren<QLabel *>())
        if (l->isVisibleTo(top) && !l->text().isEmpty())
            clips += labelClips(l) + cutOff(l, top);
    for (const QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (b->isVisibleTo(top))
            clips += buttonClips(b) + cutOff(b, top);
    // a group box's frame may run out of sight; its title and its
    // children may not
    for (const QGroupBox *g : window->findChildren<QGroupBox *>())
        if (g->isVisibleTo(top))
            clips += groupBoxClips(g) + (g->title().isEmpty() ? QStringList() : cutOff(g, top));
    QVERIFY2(clips.isEmpty(), qPrintable("\n  " + clips.join("\n  ")));
}

QTEST_MAIN(TstFormFit)
#include "tst_formfit.moc"
