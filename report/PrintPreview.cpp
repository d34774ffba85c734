/*
 * Shows a laid-out document as a scrolling column of paper pages and prints it. A zero-interval
 * timer drives layOutStep, each step makes more pages ready, pagesGrew sizes the page widget for
 * them, and paintPages draws the exposed ones through an image cache keyed by page number. Turning
 * the paper or finishing a print job goes back through startLayout, which drops the images and the
 * old layout. m_Busy marks the stretches where the document is being laid out or printed, so that
 * events let through meanwhile neither draw it nor start another step. The window deletes itself
 * on close, so the longer operations hold a QPointer to learn whether it is still there.
 */
#include "PrintPreview.h"

#include "PrintPages.h"
#include "UiSeam.h"
#include "WindowFit.h"

#include <QEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QPrintDialog>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace {

// Room around and between the pages shown, in pixels.
constexpr int kGap = 12;
// Time one step of the layout takes from the event loop, about.
constexpr int kStepMilliseconds = 40;
// Zoom: factor of a step, the least and the most.
constexpr double kZoomStep = 1.25;
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 4;
// Pages kept drawn beyond those in view, above and below.
constexpr int kKeptAround = 2;
// Longest wait for the first paint of pages ready before the layout goes on.
constexpr int kFirstPaintMilliseconds = 200;

} // namespace

CPrintPreview::CPrintPreview(QTextDocument *doc, QPrinter *printer, const QString &title,
                             std::unique_ptr<PrintLayoutSteps> steps)
    : m_Printer(printer), m_Doc(doc)
{
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    if (!title.isEmpty())
        setWindowTitle(windowTitle() + QString::fromUtf8(": ") + title);
    m_Pages = new QWidget;
    // The page widget is a plain QWidget: its paint events are handled in eventFilter, so no
    // subclass is needed.
    m_Pages->installEventFilter(this);
    m_Pages->setAutoFillBackground(false);
    m_Scroll->setWidget(m_Pages);
    m_Scroll->setBackgroundRole(QPalette::Dark);
    m_Scroll->viewport()->installEventFilter(this);
    connect(m_ZoomIn, &QToolButton::clicked, this, [this] { setZoom(m_Zoom * kZoomStep); });
    connect(m_ZoomOut, &QToolButton::clicked, this, [this] { setZoom(m_Zoom / kZoomStep); });
    connect(m_FitWidth, &QToolButton::clicked, this, [this] {
        // The paper's width in printer pixels is its width at zoom 1. With a viewport of 824 the
        // room is 800, and paper 1600 pixels wide gets zoom 0.5.
        const int room = m_Scroll->viewport()->width() - 2 * kGap;
        if (room > 0)
            setZoom(double(room) / std::max(1, m_Printer->paperRect(QPrinter::DevicePixel).toRect().width()));
    });
    connect(m_Portrait, &QToolButton::clicked, this, [this] { turn(QPageLayout::Portrait); });
    connect(m_Landscape, &QToolButton::clicked, this, [this] { turn(QPageLayout::Landscape); });
    // The comparison with currentPage keeps the view where it is when the number entered is the
    // page already in view.
    connect(m_PageNumber, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int n) {
        if (n != currentPage())
            showPage(n);
    });
    connect(m_Scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Without the blocker, scrolling would change the number, and the number would scroll the
        // view to the top of that page.
        const QSignalBlocker block(m_PageNumber);
        m_PageNumber->setValue(currentPage());
    });
    connect(m_Print, &QToolButton::clicked, this, &CPrintPreview::openPrintDialog);
    fitWindowToScreen(this);
    startLayout(std::move(steps));
    show();
}

CPrintPreview::~CPrintPreview()
{
    m_Steps.reset();  // before the document it lays out
    m_Doc.reset();    // before the printer it was laid out for
}

QPageLayout::Orientation CPrintPreview::orientation() const
{
    return m_Printer->pageLayout().orientation();
}

bool CPrintPreview::isLaidOut() const
{
    return m_Steps && m_Steps->isDone();
}

int CPrintPreview::pageCount() const
{
    return isLaidOut() ? m_Steps->readyPages() : -1;
}

int CPrintPreview::readyPages() const
{
    return m_Shown;
}

void CPrintPreview::startLayout(std::unique_ptr<PrintLayoutSteps> steps)
{
    m_Timer.stop();
    // The old layout goes before a new one is made, as two must not work on the same document.
    m_Steps.reset();
    m_Images.clear();
    m_Shown = 0;
    const bool portrait = orientation() == QPageLayout::Portrait;
    m_Portrait->setChecked(portrait);
    m_Landscape->setChecked(!portrait);
    m_Busy = true;
    const QPointer<CPrintPreview> alive(this);
    m_Steps = steps ? std::move(steps) : std::make_unique<PrintLayoutSteps>(m_Doc.get(), m_Printer.get());
    m_Busy = false;
    if (!alive)
        return;
    pagesGrew();
    m_Scroll->verticalScrollBar()->setValue(0);
    m_WaitsForPaint = false;
    // Started before the first step, because waitForPaint only slows a timer that is already
    // running and layOutStep stops it if that step finishes the layout.
    if (!m_Steps->isDone())
        m_Timer.start(0, this);
    // the first pages at once, unless laid out already
    if (m_Steps->readyPages() == 0)
        layOutStep();
    else
        waitForPaint();
}

void CPrintPreview::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_Timer.timerId())
        return QWidget::timerEvent(event);
    // none while a command's waiting window lets events through: the
    // command would pay for it
    if (!WaitActive())
        layOutStep();
}

void CPrintPreview::layOutStep()
{
    // m_Busy stops a nested call: a step may bring up the waiting window, which lets events
    // through.
    if (m_Busy || !m_Steps || m_Steps->isDone())
        return;
    m_Busy = true;
    const QPointer<CPrintPreview> alive(this);
    const QSizeF page = m_Doc->pageSize();
    const bool noneShown = m_Shown <= 0;
    const bool done = m_Steps->step(kStepMilliseconds);
    if (!alive)
        return;
    m_Busy = false;
    if (m_Doc->pageSize() != page) {
        // fitted anew at once on wider pages: none of the pages drawn stays
        m_Images.clear();
        // No page count equals -1, so pagesGrew cannot take its early return and repaints even if
        // the number of pages came out the same.
        m_Shown = -1;
    }
    if (done)
        m_Timer.stop();
    pagesGrew();
    if (noneShown && m_Shown > 0)
        waitForPaint();
}

// Slows the timer to one step per 200 ms until paintPages clears the flag and sets it back to 0.
// If no paint comes, the layout still goes on at the slower pace.
void CPrintPreview::waitForPaint()
{
    // a step may lay out much more than a page: the first pages ready are
    // painted before the layout goes on (unless they are never shown)
    m_WaitsForPaint = true;
    if (m_Timer.isActive())
        m_Timer.start(kFirstPaintMilliseconds, this);
}

void CPrintPreview::pagesGrew()
{
    const int ready = m_Steps ? m_Steps->readyPages() : 0;
    const bool done = isLaidOut();
    // Set before the early return, since the last step can finish the layout without adding a
    // page.
    m_PageCount->setText(done ? QString::fromUtf8("из %1").arg(ready) : QString::fromUtf8("из …"));
    if (ready == m_Shown && m_Pages->size().isValid() && !m_Pages->size().isEmpty() && ready > 0)
        return;
    m_Shown = ready;
    const QSize paper = paperSize();
    // Three pages of 800 by 1000 give 824 by 3048: a gap on each side, one on top and one below
    // each page. With none ready there is still room for one sheet.
    m_Pages->resize(paper.width() + 2 * kGap, kGap + std::max(1, m_Shown) * (paper.height() + kGap));
    {
        // Lowering the maximum can change the number, which would otherwise scroll the view.
        const QSignalBlocker block(m_PageNumber);
        m_PageNumber->setMaximum(std::max(1, m_Shown));
    }
    m_Pages->update();
}

QSize CPrintPreview::paperSize() const
{
    const QSizeF paper = m_Printer->paperRect(QPrinter::DevicePixel).size();
    return QSize(std::max(1, int(std::lround(paper.width() * m_Zoom))),
                 std::max(1, int(std::lround(paper.height() * m_Zoom))));
}

QRect CPrintPreview::pagePlace(int n) const
{
    const QSize paper = paperSize();
    return QRect(QPoint(kGap, kGap + (n - 1) * (paper.height() + kGap)), paper);
}

// The inverse of pagePlace, with the gap below a page counted to that page. For paper 1000 high
// the pitch is 1012, so y 1023 gives page 1 and y 1024 page 2. The result is held between 1 and
// m_Shown, and is 1 when nothing is shown.
int CPrintPreview::pageAt(int y) const
{
    const int pitch = paperSize().height() + kGap;
    return std::max(1, std::min(m_Shown, (y - kGap) / pitch + 1));
}

int CPrintPreview::currentPage() const
{
    // The current page is the one a third of the way down the viewport, so the number moves on
    // before a page reaches the top edge.
    const int top = m_Scroll->verticalScrollBar()->value();
    return pageAt(top + m_Scroll->viewport()->height() / 3);
}

void CPrintPreview::showPage(int n)
{
    const int pitch = paperSize().height() + kGap;
    // Stops one gap above the page: page 3 at a pitch of 1012 scrolls to 2024, while its paper
    // starts at 2036.
    m_Scroll->verticalScrollBar()->setValue((std::max(1, n) - 1) * pitch);
}

void CPrintPreview::setZoom(double zoom)
{
    // Clamped before the comparison, so zooming in at 4 ends here and keeps the images.
    zoom = std::max(kMinZoom, std::min(kMaxZoom, zoom));
    if (zoom == m_Zoom)
        return;
    // Read before m_Zoom changes, because the scroll position maps to a page only at the old
    // pitch.
    const int page = currentPage();
    m_Zoom = zoom;
    m_Images.clear();
    m_ZoomLabel->setText(QString::number(std::lround(zoom * 100)) + " %");
    m_Shown = -1;  // sized anew
    pagesGrew();
    showPage(page);
}

void CPrintPreview::turn(QPageLayout::Orientation orientation)
{
    if (m_Busy || orientation == this->orientation()) {
        // A click may already have switched the button, so both are set back to the printer's
        // orientation when no turn is made.
        const bool portrait = this->orientation() == QPageLayout::Portrait;
        m_Portrait->setChecked(portrait);
        m_Landscape->setChecked(!portrait);
        return;
    }
    m_Printer->setPageOrientation(orientation);
    startLayout();
}

QImage CPrintPreview::pageImage(int n, double zoom) const
{
    const QRectF paper = m_Printer->paperRect(QPrinter::DevicePixel);
    const QRectF page = m_Printer->pageRect(QPrinter::DevicePixel);
    QImage image(QSize(std::max(1, int(std::lround(paper.width() * zoom))),
                       std::max(1, int(std::lround(paper.height() * zoom)))),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(zoom, zoom);
    // drawPrintPage expects its origin at the printable area, so the margin is added here. It is
    // in printer pixels, as the scale is already in place.
    painter.translate(page.topLeft() - paper.topLeft());
    drawPrintPage(&painter, m_Doc.get(), m_Printer.get(), n);
    return image;
}

bool CPrintPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_Pages && event->type() == QEvent::Paint) {
        QPainter painter(m_Pages);
        paintPages(&painter, static_cast<QPaintEvent *>(event)->rect());
        return true;
    }
    if (watched == m_Scroll->viewport() && event->type() == QEvent::Resize)
        m_Pages->update();
    return QWidget::eventFilter(watched, event);
}

void CPrintPreview::paintPages(QPainter *painter, const QRect &exposed)
{
    painter->fillRect(exposed, palette().color(QPalette::Dark));
    // While busy the document may be half laid out, so only the background is filled.
    if (m_Shown <= 0 || m_Busy)
        return;
    if (m_WaitsForPaint) {
        m_WaitsForPaint = false;
        if (m_Timer.isActive())
            m_Timer.start(0, this);
    }
    const int first = pageAt(exposed.top()), last = pageAt(exposed.bottom());
    for (int n = first; n <= last; ++n) {
        const QRect place = pagePlace(n);
        if (!place.intersects(exposed))
            continue;
        // The key holds no zoom or layout, so whatever changes either must clear m_Images.
        auto it = m_Images.find(n);
        if (it == m_Images.end())
            it = m_Images.insert(n, pageImage(n, m_Zoom));
        painter->drawImage(place.topLeft(), *it);
        painter->setPen(palette().color(QPalette::Shadow));
        // drawRect reaches one pixel past the rectangle's width and height, so growing it by one
        // at the top left puts the line just outside the paper on all four sides.
        painter->drawRect(place.adjusted(-1, -1, 0, 0));  // around the paper
    }
    // the images of pages far from the view are dropped
    const int top = m_Scroll->verticalScrollBar()->value();
    // The exposed strip may be only part of the view, so both ranges count. With pages 5 and 6 in
    // view, images 3 to 8 stay.
    const int viewFirst = pageAt(top), viewLast = pageAt(top + m_Scroll->viewport()->height());
    for (auto it = m_Images.begin(); it != m_Images.end();) {
        if (it.key() < std::min(first, viewFirst) - kKeptAround
            || it.key() > std::max(last, viewLast) + kKeptAround)
            it = m_Images.erase(it);
        else
            ++it;
    }
}

void CPrintPreview::openPrintDialog()
{
    if (m_Busy)
        return;
    // The dialog works on the preview's own printer, so an orientation chosen there is what
    // startLayout finds after printing.
    auto *dialog = new QPrintDialog(m_Printer.get(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this] { printOn(m_Printer.get()); });
    dialog->open();
}

void CPrintPreview::printOn(QPrinter *printer)
{
    if (m_Busy)
        return;
    m_Busy = true;
    // startLayout starts the timer again if the new layout needs it.
    m_Timer.stop();
    const QPointer<CPrintPreview> alive(this);
    {
        WaitScope wait(QString::fromUtf8("Печать отчета"));
        wait.step(QString::fromUtf8("Разметка страниц"));
        // the preview's layout is finished first: printing on its paper
        // takes it as it is
        while (m_Steps && !m_Steps->step(100)) {
            if (!alive)
                return;
            WaitProgress(QString::fromUtf8("Разметка страниц"));
        }
        if (!alive)
            return;
        fitToPrinter(m_Doc.get(), printer);
        printPages(m_Doc.get(), printer);
    }
    if (!alive)
        return;
    // Cleared before startLayout, whose first step would otherwise return at once.
    m_Busy = false;
    // laid out for another printer or paper: shown anew (at once when the
    // paper is the preview's)
    startLayout();
}
