#pragma once
// Printing of the viewer's documents: a print copy laid out on pages as
// wide as its content needs and drawn page by page, each step told to the
// waiting window.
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
// Whether the content is wider than the printable width of a portrait page
// of the printer (where a landscape page helps).
bool widerThanPortrait(QTextDocument *doc, QPrinter *printer);
