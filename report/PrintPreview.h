#pragma once
// The print preview of a report: the pages of a print copy as they will be
// printed, laid out from the event loop a few at a time and drawn only while
// they are in view. It has no parent, shows itself and deletes itself when
// closed.
#include "ui_CPrintPreview.h"

#include <QBasicTimer>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPrinter>
#include <QWidget>

#include <memory>

class PrintLayoutSteps;
class QTextDocument;

class CPrintPreview : public QWidget, public Ui_CPrintPreview
{
    Q_OBJECT
public:
    // Takes the print copy doc and the printer it was laid out for, if at
    // all (both owned), and shows the pages on the printer's paper; steps,
    // when given, is a layout of doc for printer begun already, taken on.
    CPrintPreview(QTextDocument *doc, QPrinter *printer, const QString &title,
                  std::unique_ptr<PrintLayoutSteps> steps = nullptr);
    ~CPrintPreview() override;

    QPrinter *printer() { return m_Printer.get(); }
    QTextDocument *document() const { return m_Doc.get(); }
    QPageLayout::Orientation orientation() const;
    // Whether all pages are laid out; the number of pages then, -1 before.
    bool isLaidOut() const;
    int pageCount() const;
    // The pages shown so far (complete ones; all once laid out).
    int readyPages() const;
    double zoom() const { return m_Zoom; }
    void setZoom(double zoom);
    // Page n (from 1) as shown at the zoom: the paper with the printed page
    // on it.
    QImage pageImage(int n, double zoom) const;
    // Pages whose images are kept.
    int keptImages() const { return m_Images.size(); }
    // Prints every page (or the printer's page range) onto printer, as the
    // print button does after its dialog.
    void printOn(QPrinter *printer);

    // Where page n is shown in the widget of the pages.
    QRect pagePlace(int n) const;

    void turn(QPageLayout::Orientation orientation);
    void showPage(int n);

protected:
    void timerEvent(QTimerEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startLayout(std::unique_ptr<PrintLayoutSteps> steps = nullptr);
    void layOutStep();
    void waitForPaint();
    void pagesGrew();
    void paintPages(QPainter *painter, const QRect &exposed);
    QSize paperSize() const;
    int pageAt(int y) const;
    int currentPage() const;
    void openPrintDialog();

    std::unique_ptr<QPrinter> m_Printer;
    std::unique_ptr<QTextDocument> m_Doc;
    std::unique_ptr<PrintLayoutSteps> m_Steps;
    QWidget *m_Pages = nullptr;
    QBasicTimer m_Timer;
    QHash<int, QImage> m_Images;
    double m_Zoom = 1;
    int m_Shown = 0;
    bool m_Busy = false;
    // the pages ready are painted before the layout goes on
    bool m_WaitsForPaint = false;
};
