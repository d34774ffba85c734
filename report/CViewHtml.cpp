#include "CViewHtml.h"

#include "Globals.h"
#include "HtmlReport.h"

#include <QApplication>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>

#include <memory>

CViewHtml::CViewHtml(QString name, QString kind, QWidget *parent) : QWidget(parent)
{
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(m_ActNext, &QPushButton::clicked, this, &CViewHtml::OnActNextClick);
    connect(m_ActPrev, &QPushButton::clicked, this, &CViewHtml::OnActPrevClick);
    connect(m_PreviewButton, &QPushButton::clicked, this, &CViewHtml::OnPrintPreviewClick);

    move(20, 20);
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
    if (html)
        m_pDoc->setHtml(m_Text);
    else
        m_pDoc->setPlainText(m_Text);
    textEdit->setCurrentFont(font);
    textEdit->setDocument(m_pDoc);
    show();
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
    auto *doc = new QTextDocument;
    doc->setHtml(textEdit->toHtml());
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
