#pragma once
// Printing of the viewer's documents: a print copy laid out on pages as
// wide as its content needs and drawn page by page, each step told to the
// waiting window.
#include <QFont>
#include <QSizeF>
#include <QTextBlock>

#include <memory>

class QObject;
class QPainter;
class QPrinter;
class QTextDocument;

// A copy of the document for printing, the same as QTextDocument::clone
// gives, made a piece at a time (cut at blocks of the root frame, outside
// its tables) with the waiting window told how far; the caller owns it.
QTextDocument *printCopy(const QTextDocument *doc);

// Lays a print copy out for the printer so that every column is on the
// paper: pages as wide as the content needs, scaled down onto the paper's
// printable width when printed.
void fitToPrinter(QTextDocument *doc, QPrinter *printer);
// Prints a document laid out by fitToPrinter page by page (the printer's
// page range, or every page), telling the waiting window how far.
void printPages(QTextDocument *doc, QPrinter *printer);
// Draws page n (from 1) of a document laid out by fitToPrinter for printer,
// the painter in the printer's pixels of its printable area: what
// printPages prints on that page.
void drawPrintPage(QPainter *painter, QTextDocument *doc, const QPrinter *printer, int n);
// Whether the content is wider than the printable width of a portrait page
// of the printer (where a landscape page helps).
bool widerThanPortrait(QTextDocument *doc, QPrinter *printer);
class PrintLayoutSteps;

// The print copy and widerThanPortrait's answer for it, the content's width
// measured on threads while the copy is made (each thread lays out some of
// its pieces in a document of its own for the printer's resolution); the
// copy is left as widerThanPortrait leaves it but for the portrait pages,
// which are not laid out. With steps given, the first pages are laid out
// meanwhile for the width of the pieces measured by then: when that is the
// content's, *steps is that layout, its first pages ready, for the printer
// turned as the answer asks (landscape when wider); else it is empty and
// the printer as it was.
QTextDocument *printCopyFor(const QTextDocument *doc, QPrinter *printer, bool *wider,
                            std::unique_ptr<PrintLayoutSteps> *steps = nullptr);
// The same font with data of its own: copies of a QFont share the engines
// it caches, which a layout on another thread must not touch.
QFont fontOfItsOwn(const QFont &font);
// Qt registers some types of its own the first time a page is parsed and
// laid out, under a lock of its own the thread checker does not see: done
// once, on the windows' thread, before any thread parses or lays out a page.
void readyTextThreads();

// For tests: false keeps the rows of printed pages whole a change at a time
// on the document itself (each change laying out again all its layout has
// run ahead over), not worked out on copies of its tables first.
void setRowsKeptOnCopies(bool onCopies);

// The layout fitToPrinter makes, made in steps (for the print preview, from
// the event loop), the first pages complete after the first steps. Content
// found wider than the page is fitted at once as fitToPrinter does it, with
// the waiting window. The document and printer outlive it; while it lays
// out, nothing else may lay the document out.
class PrintLayoutSteps
{
public:
    PrintLayoutSteps(QTextDocument *doc, QPrinter *printer);
    ~PrintLayoutSteps();
    PrintLayoutSteps(const PrintLayoutSteps &) = delete;
    PrintLayoutSteps &operator=(const PrintLayoutSteps &) = delete;

    // Lays out more for about the given time; true once all is laid out.
    bool step(int milliseconds);
    bool isDone() const { return m_Done; }
    // The pages whose content is all laid out: every page once done.
    int readyPages() const;

private:
    void fitAtOnce();

    QTextDocument *m_Doc;
    QPrinter *m_Printer;
    std::unique_ptr<QObject> m_Hold;
    QSizeF m_Page;
    QTextBlock m_Next;
    qreal m_Top = 0;
    bool m_Done = true;
};
