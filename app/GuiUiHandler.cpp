#include "GuiUiHandler.h"

#include "CViewHtml.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QWidget>

void GuiUiHandler::notice(const QString &title, const QString &text, QObject *parent)
{
    QWidget *owner = qobject_cast<QWidget *>(parent);
    WaitWindow::Aside aside(m_Wait);
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, owner);
    box.exec();
}

QMessageBox *createQuestionBox(const QString &question, const QString &title)
{
    auto *box = new QMessageBox(QMessageBox::Question, title, question,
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
    QMessageBox box(QMessageBox::Question, title, question,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, nullptr);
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

void GuiUiHandler::openViewer(const QString &name, const QString &kind)
{
    new CViewHtml(name, kind, nullptr);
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
