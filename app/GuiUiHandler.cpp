#include "GuiUiHandler.h"

#include "CViewHtml.h"
#include "NumberEdit.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedPointer>
#include <QTranslator>
#include <QWidget>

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
    auto *box = new QMessageBox(icon, title, shown, buttons, parent);
    // a box waits for an answer: it never opens under a window that stays on
    // top (the date-range run)
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    // names from the model are shown as typed, never as markup
    box->setTextFormat(Qt::PlainText);
    if (shorten)
        box->setDetailedText(text);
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
