#include "GuiUiHandler.h"

#include "CViewHtml.h"
#include "NumberEdit.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedPointer>
#include <QTranslator>
#include <QWidget>

namespace {
// A box that fits the screen it opens on: its text stands in a scroll area
// as tall as the screen leaves room for beside the title bar, the buttons
// and the details, so that a long list scrolls inside the box and the
// buttons stay in reach.
class FittingMessageBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

    // Puts the text into its scroll area (again, should the box have laid
    // itself out anew).
    void scrollText()
    {
        auto *label = findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        auto *grid = qobject_cast<QGridLayout *>(layout());
        if (!label || !grid)
            return;
        if (!m_Scroll) {
            m_Scroll = new QScrollArea(this);
            m_Scroll->setObjectName(QStringLiteral("messageScroll"));
            m_Scroll->setFrameShape(QFrame::NoFrame);
            m_Scroll->setWidgetResizable(true);
            m_Scroll->viewport()->setAutoFillBackground(false);
        }
        if (label->parentWidget() != m_Scroll->viewport()) {
            // the label's place in the box's grid goes to the scroll area
            int row = 0, column = 0, rows = 1, columns = 1;
            const int at = grid->indexOf(label);
            if (at >= 0)
                grid->getItemPosition(at, &row, &column, &rows, &columns);
            grid->removeWidget(label);
            grid->addWidget(m_Scroll, row, column, rows, columns);
            m_Scroll->setWidget(label);
            label->setAutoFillBackground(false);
            m_Scroll->setVisible(true);
            label->setVisible(true);
        }
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        scrollText();
        const QRect room = screenRoom();
        fitText(room, room.height());
        // (the box sizes itself to its layout here, and takes its place)
        QMessageBox::showEvent(event);
        // what the box (its frame and the details it may show included)
        // takes beyond the text: the text is as tall as the rest leaves
        if (!m_Scroll || room.isEmpty())
            return;
        const int frame = qMax<int>(kFrame, frameGeometry().height() - height());
        const int extra = frame + (detailedText().isEmpty() ? 0 : kDetails);
        const int over = height() + extra - room.height();
        if (over > 0) {
            fitText(room, m_Scroll->height() - over);
            QEvent relayout(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(this, &relayout);
        }
        // wholly on the screen, its title bar too
        QRect at = frameGeometry();
        at.setHeight(qMax(at.height(), height() + frame));
        at.moveTop(qBound(room.top(), at.top(), qMax(room.top(), room.bottom() - at.height() + 1)));
        at.moveLeft(qBound(room.left(), at.left(), qMax(room.left(), room.right() - at.width() + 1)));
        if (at.topLeft() != frameGeometry().topLeft())
            move(at.topLeft());
    }

private:
    // a window's frame and title bar; the details a box shows
    static constexpr int kFrame = 32;
    static constexpr int kDetails = 140;

    QRect screenRoom() const
    {
        QScreen *screen = parentWidget() ? parentWidget()->screen() : nullptr;
        if (!screen)
            screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect();
    }

    // The text's scroll area as wide as its longest line (up to about 80
    // characters, wrapped beyond) and at most tallest high.
    void fitText(const QRect &room, int tallest)
    {
        auto *label = findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        if (!label || !m_Scroll || room.isEmpty())
            return;
        tallest = qMax(3 * label->fontMetrics().height(), tallest);
        // as wide as its longest line, up to about 80 characters (a line
        // longer wraps), within half the screen at least
        const QFontMetrics fm(label->font());
        const int natural =
            fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::TextExpandTabs, label->text()).width();
        const int iconRoom = 100;
        const int widest = qMax(qMin(room.width() / 2, 500),
                                qMin(80 * fm.averageCharWidth(), room.width() - 480 - iconRoom));
        const QMargins lm = label->contentsMargins();
        const int width = qMin(natural, widest) + lm.left() + lm.right() + label->indent() + 2;
        label->setWordWrap(true);
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_Scroll);
        // a word longer than the width: the text scrolls sideways too
        const bool wide = label->minimumSizeHint().width() > width;
        const int height = label->heightForWidth(width) + (wide ? bar : 0);
        const bool scrolls = height > tallest;
        m_Scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        m_Scroll->setHorizontalScrollBarPolicy(wide ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        m_Scroll->setMinimumSize(width + (scrolls ? bar + 6 : 0), qMin(height, tallest));
        m_Scroll->setMaximumHeight(qMin(height, tallest));
    }

    QScrollArea *m_Scroll = nullptr;
};
}  // namespace

QMessageBox *createMessageBox(QMessageBox::Icon icon, const QString &title, const QString &text,
                              QMessageBox::StandardButtons buttons, QWidget *parent)
{
    // a text too long for the screen is shown shortened; the details hold it whole
    const int kShown = 1200;
    const bool shorten = text.size() > kShown;
    QString shown = text;
    if (shorten) {
        int head = kShown - 200;
        if (text.at(head - 1).isHighSurrogate())
            --head;
        int tail = text.size() - 200;
        if (text.at(tail).isLowSurrogate())
            ++tail;
        shown = text.left(head) + " … " + text.mid(tail);
    }
    auto *box = new FittingMessageBox(icon, title, shown, buttons, parent);
    // a box waits for an answer: it never opens under a window that stays on
    // top (the date-range run)
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    // names from the model are shown as typed, never as markup
    box->setTextFormat(Qt::PlainText);
    if (shorten)
        box->setDetailedText(text);
    box->scrollText();
    return box;
}

void GuiUiHandler::notice(NoticeKind kind, const QString &title, const QString &text,
                          QObject *parent)
{
    WaitWindow::Aside aside(m_Wait);
    const QMessageBox::Icon icon = kind == NoticeKind::Information ? QMessageBox::Information
                                   : kind == NoticeKind::Error     ? QMessageBox::Critical
                                                                   : QMessageBox::Warning;
    QMessageBox *box = createMessageBox(icon, title, text, QMessageBox::Ok,
                                        qobject_cast<QWidget *>(parent));
    box->exec();
    delete box;
}

QMessageBox *createQuestionBox(const QString &question, const QString &title)
{
    QMessageBox *box = createMessageBox(QMessageBox::Question, title, question,
                                        QMessageBox::Yes | QMessageBox::No, nullptr);
    box->setFont(QFont("Arial", 12, QFont::Bold));
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    return box;
}

bool GuiUiHandler::ask(const QString &question, const QString &title)
{
    QMessageBox *box = createQuestionBox(question, title);
    WaitWindow::Aside aside(m_Wait);
    const int answer = box->exec();
    delete box;
    return answer != QMessageBox::Yes;
}

UnsavedAnswer GuiUiHandler::askUnsaved(const QString &question, const QString &title)
{
    QScopedPointer<QMessageBox> owned(createMessageBox(
        QMessageBox::Question, title, question,
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, nullptr));
    QMessageBox &box = *owned;
    box.setFont(QFont("Arial", 12, QFont::Bold));
    box.button(QMessageBox::Save)->setText("Сохранить");
    box.button(QMessageBox::Discard)->setText("Не сохранять");
    box.button(QMessageBox::Cancel)->setText("Отмена");
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    WaitWindow::Aside aside(m_Wait);
    switch (box.exec()) {
    case QMessageBox::Save:
        return UnsavedAnswer::Save;
    case QMessageBox::Discard:
        return UnsavedAnswer::Discard;
    default:
        return UnsavedAnswer::Cancel;
    }
}

int GuiUiHandler::choose(const QString &question, const QString &title,
                         const QStringList &answers)
{
    QScopedPointer<QMessageBox> box(
        createMessageBox(QMessageBox::Question, title, question, QMessageBox::NoButton, nullptr));
    QVector<QAbstractButton *> buttons;
    for (const QString &answer : answers)
        buttons.append(box->addButton(answer, QMessageBox::AcceptRole));
    if (buttons.isEmpty())
        return -1;
    box->setDefaultButton(qobject_cast<QPushButton *>(buttons.first()));
    box->setEscapeButton(buttons.last());
    WaitWindow::Aside aside(m_Wait);
    box->exec();
    return buttons.indexOf(box->clickedButton());
}

void GuiUiHandler::openViewer(const QString &name, const QString &kind)
{
    new CViewHtml(name, kind, nullptr);
}

void setRussianLocale()
{
    QLocale::setDefault(programLocale());
}

bool loadQtTranslations()
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_ru"),
                          QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
