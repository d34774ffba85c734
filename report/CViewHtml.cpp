#include "CViewHtml.h"

#include "Globals.h"
#include "HtmlReport.h"
#include "WindowFit.h"

#include <QApplication>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>

#include <algorithm>
#include <memory>

CViewHtml::CViewHtml(QString name, QString kind, QWidget *parent) : QWidget(parent)
{
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(m_ActNext, &QPushButton::clicked, this, &CViewHtml::OnActNextClick);
    connect(m_ActPrev, &QPushButton::clicked, this, &CViewHtml::OnActPrevClick);
    connect(m_PreviewButton, &QPushButton::clicked, this, &CViewHtml::OnPrintPreviewClick);

    setWindowTitle(name);

    const bool html = kind == QLatin1String("html");
    m_FilePath = html ? reportPagePath(name) : Lorva_PATH + name;
    QFile file(m_FilePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        deleteLater();
        return;
    }
    m_Text = QString::fromUtf8(file.readAll());
    file.close();

    m_pDoc = new QTextDocument(this);
    QFont font(QApplication::font().family(), 12);
    font.setBold(true);
    m_pDoc->setDefaultFont(font);
    // lines break between words only, so a narrow window never breaks a
    // number or a name inside a word: a wide table scrolls instead
    QTextOption wrap = m_pDoc->defaultTextOption();
    wrap.setWrapMode(QTextOption::WordWrap);
    m_pDoc->setDefaultTextOption(wrap);
    if (html)
        m_pDoc->setHtml(m_Text);
    else
        m_pDoc->setPlainText(m_Text);
    textEdit->setCurrentFont(font);
    textEdit->setDocument(m_pDoc);
    textEdit->setWordWrapMode(QTextOption::WordWrap);
    placeInCascade();
    fitWindowToScreen(this);
    show();
}

void CViewHtml::placeInCascade()
{
    // the viewers of one calculation open together: each takes the first
    // step of the cascade that no open viewer holds
    const int steps = 10;
    QVector<bool> taken(steps, false);
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const auto *v = qobject_cast<CViewHtml *>(w);
        if (v && v != this && v->isLoaded() && v->m_CascadeStep >= 0)
            taken[v->m_CascadeStep] = true;
    }
    m_CascadeStep = int(std::find(taken.begin(), taken.end(), false) - taken.begin()) % steps;
    const int offset = 20 + 30 * m_CascadeStep;
    move(offset, offset);
}

CViewHtml::~CViewHtml() = default;

void CViewHtml::OnActNextClick(bool)
{
    FindTextInEditor(false);
}

void CViewHtml::OnActPrevClick(bool)
{
    FindTextInEditor(true);
}

void CViewHtml::FindTextInEditor(bool backward)
{
    if (!m_pDoc)
        return;
    const QString needle = m_ValueFind->text();
    if (needle.isEmpty())
        return;
    const QTextCursor found = m_pDoc->find(
        needle, textEdit->textCursor(),
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags());
    if (!found.isNull() && found.hasSelection()) {
        textEdit->setTextCursor(found);
        textEdit->ensureCursorVisible();
    }
}

QTextDocument *CViewHtml::makePrintDocument() const
{
    // a copy of the window's document with what was typed into it; taken
    // whole rather than through HTML text, which would lose the cells'
    // no-wrap formats
    QTextDocument *doc = textEdit->document()->clone(nullptr);
    doc->setDefaultTextOption(textEdit->document()->defaultTextOption());
    return doc;
}

void CViewHtml::printTo(QPrinter *printer) const
{
    std::unique_ptr<QTextDocument> doc(makePrintDocument());
    doc->print(printer);
}

void CViewHtml::OnPrintPreviewClick(bool)
{
    if (!m_pDoc)
        return;
    QPrinter printer(QPrinter::ScreenResolution);
    auto *dialog = new QPrintPreviewDialog(&printer);
    std::unique_ptr<QTextDocument> doc(makePrintDocument());
    QTextDocument *printed = doc.get();
    connect(dialog, &QPrintPreviewDialog::paintRequested, dialog,
            [printed](QPrinter *p) { printed->print(p); });
    dialog->exec();
    delete dialog;
}
