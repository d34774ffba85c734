#pragma once
// The report and log viewer: a report page of the folder html as rich text,
// or a file of the working directory as plain text, with search and print
// preview. It has no parent, shows itself and deletes itself when closed.
#include "ui_CViewHtml.h"

#include <QString>
#include <QWidget>

#include <memory>

class PagePieces;
class PieceLayout;
class PieceTurns;
class QPrinter;
class QTextDocument;

class CViewHtml : public QWidget, public Ui_CViewHtml
{
    Q_OBJECT
public:
    // kind "html": html/<page name>.html for the report title name; any other
    // kind: the file name of the working directory. A viewer whose file
    // cannot be read is never shown and deletes itself later, so create
    // viewers with new.
    CViewHtml(QString name, QString kind, QWidget *parent = nullptr);
    ~CViewHtml() override;

    // Finds the search text forward, or backward when backward is true.
    void FindTextInEditor(bool backward);

    // A long page opens with its first screen; its other pieces are added
    // from the event loop, one piece of one viewer per round, the viewers in
    // turn, none while a command's waiting window is up. finishLoading adds
    // all the rest at once (with the waiting window): search, the print
    // copy, the preview and printing call it first.
    void finishLoading() const;
    bool isFullyLoaded() const;
    int piecesLoaded() const;
    int pieceCount() const;

    bool isLoaded() const { return m_pDoc != nullptr; }
    QString filePath() const { return m_FilePath; }
    // A copy of the current content of the window for printing; the caller
    // owns it.
    QTextDocument *makePrintDocument() const;
    // Prints the current content on printer, as the print preview does,
    // fitted to the paper's width (fitToPrinter).
    void printTo(QPrinter *printer) const;

public slots:
    void OnActNextClick(bool checked = false);
    void OnActPrevClick(bool checked = false);
    void OnPrintPreviewClick(bool checked = false);

protected:
    // the parts of a long table follow the window's width together
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Moves the viewer to (20, 20) or, while other viewers are open, to the
    // next free step of 30 pixels down and right.
    void placeInCascade();
    void startLoading();
    void loadNextPiece();
    // Shows the whole page made on threads in place of its first pieces.
    void takeWholePage();
    // Lays out the pieces of a long page in view (PieceLayout), keeping the
    // view on what it shows.
    void layOutShown();
    void showLoadProgress() const;
    void loadingDone() const;

    friend class PieceTurns;

    int m_CascadeStep = -1;
    std::unique_ptr<PagePieces> m_Pieces;
    PieceLayout *m_Layout = nullptr;  // the document's, for a long page
    bool m_LayingOut = false;
    int m_Anchor = -1;
    bool m_Undo = true;
    Qt::ScrollBarPolicy m_ScrollBar = Qt::ScrollBarAsNeeded;
    QTextDocument *m_pDoc = nullptr;
    QByteArray m_Page;
    QString m_FilePath;
};
