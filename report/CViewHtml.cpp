#include "CViewHtml.h"
#include "CommandGuard.h"
#include "FileUtil.h"

#include "Globals.h"
#include "HtmlReport.h"
#include "PrintPages.h"
#include "PieceLayout.h"
#include "PrintPreview.h"
#include "SliceRelease.h"
#include "BoldCells.h"
#include "ByteFind.h"
#include "PageMarkup.h"
#include "TableBuild.h"
#include "TableParts.h"
#include "Threads.h"
#include "UiSeam.h"
#include "WindowFit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QPrinter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QBasicTimer>
#include <QThread>
#include <QPointer>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace {

// Bytes of a page parsed and added in one go, about: a longer page is
// parsed in pieces cut between two of its tables (the page writer cuts a
// long table into tables of kPageTableRows rows). The first piece ends at
// the first cut after fewer bytes: it is what the viewer shows at once (the
// page writer makes the first part of a long table short for it). A page of
// more than kMostPieces such pieces is cut into about kMostPieces larger
// ones, at most kLargestPiece bytes: each addition of a piece ends with the
// document going over all its frames (tables) once, so that their number,
// more than their size, makes a long page long to add. The pieces grow to
// that size from the first on, each at most twice the one before, so that
// the first are there soon after the first screen.
constexpr int kPieceBytes = 64 * 1024;
constexpr int kFirstPieceBytes = 16 * 1024;
constexpr int kMostPieces = 24;
constexpr int kLargestPiece = 1024 * 1024;
// Pieces from which a page is made whole from the start (no screen holds them).
constexpr int kWholeFromStart = 4;
const char kTableCut[] = "</table>\n<table";

// The pieces a page is cut into, and what each is parsed with.
struct PageCuts
{
    QVector<int> ends;            // of each piece; the last at the page's end
    QVector<QByteArray> styles;   // the body style tag in force before each piece
    int headBytes = 0;            // the page's head, to the end of its first body tag
    bool paragraphs = true;       // it may hold <p> or <li> elements
};

// The properties of a body style line the page writers set.
bool bodyStyleOk(const QByteArray &style, QByteArray *props)
{
    props->clear();
    for (const QByteArray &item : style.split(';')) {
        const int colon = item.indexOf(':');
        if (colon < 0) {
            if (!item.trimmed().isEmpty())
                return false;
            continue;
        }
        const QByteArray name = item.left(colon).trimmed().toLower();
        const QByteArray value = item.mid(colon + 1).trimmed().toLower();
        if (name == "text-decoration" && value != "none")
            return false;
        if (name != "font-size" && name != "font-weight" && name != "font-style" && name != "text-decoration"
            && name != "background-color")
            return false;
        if (name.startsWith("font"))
            *props += name + ' ';
    }
    return true;
}

// Where the pieces of a page end: after a "</table>\n" that another table
// follows, both tables of the body, the piece's bytes or more after the last
// cut (kFirstPieceBytes or more for the first, then twice as many as the
// piece before, up to pieceBytes), and one more before the page's last table
// (what ends a page, such as a table left open or a caption, makes its piece
// the parser's, not the table builder's); the last at the page's end. A cut is
// made only where Qt's parser, reading the page whole, stands between two
// tables with nothing open but the page's html, body (with the body style
// in force) and captions: the page is read tag by tag as the parser reads
// it (markup::Scanner), and from anything read otherwise on (a comment or
// quote left open, a style element in the body, a list item, a close tag in
// a table of an element open outside it) no cut is made.
PageCuts cutPage(const QByteArray &page, int pieceBytes)
{
    using markup::Tag;
    PageCuts cuts;
    const int tableCut = int(qstrlen(kTableCut));
    const char *const s = page.constData();
    // the parser reads only what that comment marks, and nothing after a NUL
    bool failed = page.contains("<!--StartFragment-->") || holdsByte(page, '\0');
    bool headDone = false, paragraphs = false;
    int depth = 0, last = 0, want = kFirstPieceBytes;
    int lastEnd = 0;  // a cut not made, after the last one made
    QByteArray lastForce;
    struct Open
    {
        QByteArray name;
        QByteArray styleTag;  // a body's with a style
        QByteArray props;     // its font properties
    };
    std::vector<Open> stack;
    auto inStack = [&](const char *name) {
        for (const Open &o : stack)
            if (o.name == name)
                return true;
        return false;
    };
    QByteArray style;  // in force before the next piece
    markup::Scanner scan(page);
    while (scan.next()) {
        const Tag &t = scan.tag();
        if (t.kind == Tag::Open && (t.is("p") || t.is("li") || !t.plain))
            paragraphs = true;
        if (failed)
            continue;
        if (!t.plain || t.unterminated) {
            failed = true;
            continue;
        }
        if (t.kind == Tag::Comment || t.kind == Tag::Declaration)
            continue;
        const bool open = t.kind == Tag::Open;
        if (depth > 0) {
            if (open && t.is("table") && !t.selfClosed) {
                ++depth;
            } else if (t.closes("table")) {
                --depth;
            } else if (open ? t.is("li") || t.is("dd") || t.is("dt") || t.is("style")
                            : inStack(t.name)) {
                failed = true;  // out of the table, or a style sheet of its own
                continue;
            }
            if (depth > 0 || !headDone)
                continue;
            // between two tables of the body: a cut when nothing but the
            // page's html, body and captions is open there
            const int end = t.end + 1;
            if (end + tableCut - 9 > page.size() || qstrncmp(s + t.begin, kTableCut, uint(tableCut)) != 0)
                continue;
            bool clean = true;
            QByteArray force, props;
            for (const Open &o : stack) {
                if (o.name != "html" && o.name != "body" && o.name != "caption")
                    clean = false;
                if (!o.styleTag.isEmpty()) {
                    // the last body style line sets what the ones before it set
                    for (const QByteArray &p : props.split(' '))
                        if (!p.isEmpty() && !o.props.contains(p + ' '))
                            clean = false;
                    force = o.styleTag;
                    props = o.props;
                }
            }
            if (!clean)
                continue;
            if (end - last < want) {
                // the last place a cut may be (before the page's last table)
                lastEnd = end;
                lastForce = force;
                continue;
            }
            cuts.ends.append(end);
            cuts.styles.append(style);
            style = force;
            want = cuts.ends.size() == 1 ? std::min(kPieceBytes, pieceBytes)
                                         : std::min(2 * (end - last), pieceBytes);
            last = end;
            continue;
        }
        if (open) {
            if (t.is("table")) {
                if (t.selfClosed)
                    failed = true;
                else
                    ++depth;
                continue;
            }
            if (t.is("li") || t.is("dd") || t.is("dt") || t.is("td") || t.is("th") || t.is("tr")
                || t.is("thead") || t.is("tbody") || t.is("tfoot") || (t.is("style") && headDone)
                || (t.is("p") && inStack("p")) || (t.is("caption") && t.attributes > 0)) {
                failed = true;
                continue;
            }
            if (t.selfClosed || t.is("br") || t.is("hr") || t.is("img") || t.is("meta"))
                continue;
            Open o{QByteArray(t.name), {}, {}};
            if (t.is("body")) {
                QByteArray value;
                if (t.attributes > 1 || (t.attributes == 1 && !t.value(s, "style", &value))
                    || (t.attributes == 1 && !bodyStyleOk(value, &o.props))) {
                    failed = true;
                    continue;
                }
                if (t.attributes == 1)
                    o.styleTag = QByteArray(s + t.begin, t.end - t.begin);
                if (!headDone) {
                    headDone = true;
                    cuts.headBytes = t.end;
                    if (inStack("head") || inStack("title") || inStack("style"))
                        failed = true;
                }
            }
            stack.push_back(std::move(o));
        } else {
            for (int i = int(stack.size()) - 1; i >= 0; --i)
                if (stack[size_t(i)].name == t.name) {
                    stack.resize(size_t(i));
                    break;
                }
        }
    }
    if (lastEnd > last) {
        // the page's last table a piece of its own: what ends the page (a
        // table left open, a caption) makes its piece the parser's
        cuts.ends.append(lastEnd);
        cuts.styles.append(style);
        style = lastForce;
    }
    cuts.ends.append(page.size());
    cuts.styles.append(style);
    cuts.paragraphs = paragraphs || page.contains("<!--StartFragment-->");
    return cuts;
}

// Where the pieces of a plain text end: after a line end kPlainPieceBytes
// or more after the last cut (kFirstPieceBytes for the first); the last at
// the text's end.
constexpr int kPlainPieceBytes = 256 * 1024;
QVector<int> lineEnds(const QByteArray &text)
{
    QVector<int> ends;
    int last = 0;
    while (true) {
        const int want = last + (ends.isEmpty() ? kFirstPieceBytes : kPlainPieceBytes);
        if (want >= text.size())
            break;
        const int nl = text.indexOf('\n', want - 1);
        if (nl < 0 || nl + 1 >= text.size())
            break;
        ends.append(nl + 1);
        last = nl + 1;
    }
    ends.append(text.size());
    return ends;
}

// The style element Qt's own pages carry (the page writer's head too): a rule
// for paragraphs and list items only, which makes the parser match every
// element of the page against it (about 40 % of a table page's parse). A
// page without paragraphs and list items gives the same document without it.
const char kIdleStyle[] = "<style type='text/css'>p, li { white-space: pre-wrap; } </style>";

// A piece of a page parsed on a thread of its own, with the defaults of the
// page's document.
std::unique_ptr<ThreadResult<QTextDocumentFragment>> parseOnThread(const QByteArray &html,
                                                                   const QFont &font,
                                                                   const QString &sheet,
                                                                   const QUrl &url)
{
    auto parse = std::make_unique<ThreadResult<QTextDocumentFragment>>();
    parse->start([html, font = fontOfItsOwn(font), sheet, url] {
        return parseFragment(boldCellsAsTags(html), font, sheet, url);
    });
    return parse;
}

// A piece for the thread making the whole page: its tables read, when it
// holds only tables the builder takes, else parsed into a fragment.
struct ReadPiece
{
    std::unique_ptr<TablesPiece> tables;
    QTextDocumentFragment fragment;
};

std::unique_ptr<ThreadResult<ReadPiece>> readOnThread(const QByteArray &piece, const QByteArray &head,
                                                      const QFont &font, const QString &sheet,
                                                      const QUrl &url)
{
    auto read = std::make_unique<ThreadResult<ReadPiece>>();
    read->start([piece, head, font = fontOfItsOwn(font), sheet, url] {
        ReadPiece out;
        const QByteArray html = boldCellsAsTags(piece);
        out.tables = readTablesPiece(html);
        if (!out.tables)
            out.fragment = parseFragment(head + html, font, sheet, url);
        return out;
    });
    return read;
}

// Pieces of one page parsed at once, ahead of the one being added.
int parseThreads()
{
    return std::clamp(usableProcessors() / 2, 1, 4);
}

} // namespace

// An HTML page given to a document piece by piece: a long page is parsed in
// pieces cut between its tables (as the page writer cuts long tables), each
// a bounded step; each piece after the first is parsed within the page's
// head and the body style before it, so the document is the same as setHtml
// of the whole page gives. The pieces are cut in the UTF-8 bytes and each is
// decoded as it is parsed. The page must outlive it.
//
// While a piece is added, the next ones are parsed into fragments on
// threads of their own (a few at once), as insertHtml would parse them: each
// worker has its own copy of the text and a document of its own for the
// parser's defaults (a page holds no images nor style sheet links, the only
// resources the parser asks for), and a fragment is taken only once its
// parse has ended.
class PagePieces
{
public:
    // plain: the page is plain text, cut at line ends and added as it is
    PagePieces(QTextDocument *doc, const QByteArray &page, bool plain = false);
    ~PagePieces();
    PagePieces(const PagePieces &) = delete;
    PagePieces &operator=(const PagePieces &) = delete;
    int count() const { return m_Ends.size(); }
    int loaded() const;
    bool done() const { return m_Next >= m_Ends.size(); }
    int loadedBytes() const { return loaded() > 0 ? m_Ends[loaded() - 1] : 0; }
    int percent() const { return int(qint64(loadedBytes()) * 100 / std::max(1, m_Page.size())); }
    // Parses the next piece and adds it at the end of the document.
    void loadNext();
    // Adds every piece not yet there, telling the waiting window how far.
    void loadRest(const QString &title);

    // Makes the whole page (the first pieces too) into a document of its own
    // on a thread, with the runs of its table parts: the pieces parsed a few
    // at once and added in turn there, so the windows' thread adds none;
    // false when no thread could be had (the pieces then come by loadNext).
    bool startWhole();
    bool makingWhole() const { return m_Whole != nullptr; }
    // Whether the whole page is made (takeWhole then waits for nothing).
    bool wholeReady() const;
    // Keeps the thread from going on while a command's waiting window is up
    // (the command would pay for it).
    void holdWhole(bool held);
    // Waits for the whole page, telling the waiting window how far.
    void waitWhole(const QString &title);
    // The document of the whole page, now of the windows' thread, and the
    // runs of its table parts; every piece counts as added afterwards.
    std::unique_ptr<QTextDocument> takeWhole(std::shared_ptr<const TablePartRuns> *runs);
    // Gets the widths of one more run of the page's table parts ready, at
    // the width of the document shown, once the runs are found (the windows'
    // thread, while the page is made).
    void prepareWidths();
    void setDocument(QTextDocument *doc) { m_Doc = doc; }

private:
    struct Whole;
    QByteArray piece(int k) const;
    // Starts parsing the pieces after the one being added, as many as
    // parseThreads() at once; not before the first is there.
    void parseAhead();

    QTextDocument *m_Doc;
    const QByteArray &m_Page;
    bool m_Plain;
    QVector<int> m_Ends;
    QByteArray m_Head;
    int m_HeadBytes = 0;  // of the page's own head
    QVector<QByteArray> m_Styles;  // the body style line in force before each piece
    int m_Next = 0;
    int m_Tables = 0;  // tables of the document given their widths
    // the parser's defaults, copied for each worker
    QFont m_Font;
    QString m_StyleSheet;
    QUrl m_BaseUrl;
    int m_Threads;
    // pieces parsed ahead at once: one for the first screen, then, when the
    // whole page cannot be made on a thread, m_Threads
    int m_AheadMost = 1;
    // the pieces m_Next, m_Next + 1, ..., parsed or on their way
    std::deque<std::unique_ptr<ThreadResult<QTextDocumentFragment>>> m_Ahead;
    // the whole page made on a thread (startWhole)
    std::shared_ptr<Whole> m_Whole;
    std::unique_ptr<ThreadGroup> m_WholeThread;
};

// What the thread making the whole page shares with the windows' thread.
struct PagePieces::Whole
{
    std::atomic<int> pieces{0};   // added so far
    std::atomic<bool> ready{false};
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, cancelled = false;
    QTextDocument *doc = nullptr;  // once ready: of the windows' thread
    std::shared_ptr<const TablePartRuns> runs;
    std::shared_ptr<const TablePartRuns> runsFound;  // (under the mutex) as soon as found
    int widthsReady = 0;  // runs whose widths the windows' thread has made
    ~Whole() { delete doc; }
};

PagePieces::PagePieces(QTextDocument *doc, const QByteArray &page, bool plain)
    : m_Doc(doc), m_Page(page), m_Plain(plain),
      m_Font(doc->defaultFont()), m_StyleSheet(doc->defaultStyleSheet()), m_BaseUrl(doc->baseUrl()),
      m_Threads(parseThreads())
{
    readyTextThreads();
    if (plain) {
        m_Ends = lineEnds(page);
        return;
    }
    PageCuts cuts = cutPage(page, std::clamp(page.size() / kMostPieces, kPieceBytes, kLargestPiece));
    m_Ends = std::move(cuts.ends);
    m_Styles = std::move(cuts.styles);
    m_Head = page.left(cuts.headBytes);
    m_HeadBytes = cuts.headBytes;
    if (m_Head.contains(kIdleStyle) && !cuts.paragraphs)
        m_Head.replace(kIdleStyle, "");
}

PagePieces::~PagePieces()
{
    // the parses on their way are waited for; the whole page's thread stops
    // after the piece it adds
    if (m_Whole) {
        {
            const std::lock_guard<std::mutex> lock(m_Whole->mutex);
            m_Whole->cancelled = true;
        }
        m_Whole->changed.notify_all();
    }
    m_WholeThread.reset();
}

bool PagePieces::startWhole()
{
    if (m_Plain || done())
        return false;
    auto whole = std::make_shared<Whole>();
    auto thread = std::make_unique<ThreadGroup>();
    QThread *windows = QCoreApplication::instance()->thread();
    QTextOption option = m_Doc->defaultTextOption();
    const bool started = thread->start([whole, page = m_Page, ends = m_Ends, head = m_Head,
                                        headBytes = m_HeadBytes, styles = m_Styles,
                                        font = fontOfItsOwn(m_Font), measureFont = fontOfItsOwn(m_Font),
                                        sheet = m_StyleSheet, url = m_BaseUrl, option,
                                        threads = m_Threads, windows] {
        auto piece = [&](int k) {
            const int from = k > 0 ? ends[k - 1] : 0;
            return QByteArray::fromRawData(page.constData() + from, ends[k] - from);
        };
        // the page's table parts found meanwhile, and told at once (the
        // windows' thread gets their widths ready while the page is made)
        ThreadResult<std::shared_ptr<const TablePartRuns>> runs;
        runs.start([&page, &measureFont, whole] {
            auto found = findTableParts(page, measureFont);
            const std::lock_guard<std::mutex> lock(whole->mutex);
            whole->runsFound = found;
            return found;
        });
        auto doc = std::make_unique<QTextDocument>();
        doc->setUndoRedoEnabled(false);
        doc->setDefaultFont(font);
        doc->setDefaultStyleSheet(sheet);
        doc->setBaseUrl(url);
        doc->setDefaultTextOption(option);
        doc->setHtml(QString::fromUtf8(head + piece(0).mid(headBytes)));
        whole->pieces = 1;
        std::deque<std::unique_ptr<ThreadResult<ReadPiece>>> ahead;
        int next = 1;
        auto parseAhead = [&] {
            for (; next < ends.size() && int(ahead.size()) < threads; ++next) {
                ahead.push_back(readOnThread(piece(next), head + styles[next], font, sheet, url));
            }
        };
        // the pieces of plain tables are built here, not parsed
        TablesBuilder builder(head, font, sheet, url);
        {
            // one edit of the document: its frames are found once, at the end
            QTextCursor at(doc.get());
            at.beginEditBlock();
            // false once the viewer is gone
            auto unheld = [&] {
                std::unique_lock<std::mutex> lock(whole->mutex);
                whole->changed.wait(lock, [&] { return !whole->held || whole->cancelled; });
                return !whole->cancelled;
            };
            for (int k = 1; k < ends.size(); ++k) {
                // parsed ahead while a command runs, added once it has ended
                parseAhead();
                if (!unheld())
                    return;
                const std::unique_ptr<ThreadResult<ReadPiece>> parse = std::move(ahead.front());
                ahead.pop_front();
                ReadPiece read = parse->get();
                parseAhead();
                // a hold that came while the piece was parsed holds it too
                if (!unheld())
                    return;
                if (!read.tables || !builder.add(at, *read.tables, styles[k])) {
                    if (read.tables)  // an example the builder did not read as written
                        read.fragment = parseFragment(head + styles[k] + boldCellsAsTags(piece(k)), font,
                                                      sheet, url);
                    at.movePosition(QTextCursor::End);
                    at.insertFragment(read.fragment);
                }
                whole->pieces = k + 1;
            }
            at.endEditBlock();
        }
        whole->runs = runs.get();
        // the document goes to the windows' thread, which takes it once ready
        doc->moveToThread(windows);
        whole->doc = doc.release();
        whole->ready = true;
        whole->changed.notify_all();
    });
    if (!started) {
        m_AheadMost = m_Threads;  // added here: parsed ahead on threads
        return false;  // the job that got no thread is never run
    }
    m_Whole = whole;
    m_WholeThread = std::move(thread);
    return true;
}

int PagePieces::loaded() const
{
    return m_Whole ? std::max(m_Next, int(m_Whole->pieces)) : m_Next;
}

bool PagePieces::wholeReady() const
{
    // a thread that ended with no page threw: takeWhole says what
    return m_Whole && (m_Whole->ready || m_WholeThread->running() == 0);
}

void PagePieces::holdWhole(bool held)
{
    if (!m_Whole)
        return;
    {
        const std::lock_guard<std::mutex> lock(m_Whole->mutex);
        m_Whole->held = held;
    }
    m_Whole->changed.notify_all();
}

void PagePieces::waitWhole(const QString &title)
{
    if (!m_Whole)
        return;
    holdWhole(false);
    const QString step = QString::fromUtf8("Открытие страницы ") + title;
    WaitScope wait(QString::fromUtf8("Открытие отчета"));
    while (!wholeReady()) {
        wait.step(step, loadedBytes(), m_Page.size());
        std::unique_lock<std::mutex> lock(m_Whole->mutex);
        m_Whole->changed.wait_for(lock, std::chrono::milliseconds(50),
                                  [&] { return bool(m_Whole->ready); });
    }
    wait.step(step, m_Page.size(), m_Page.size());
}

void PagePieces::prepareWidths()
{
    if (!m_Whole)
        return;
    std::shared_ptr<const TablePartRuns> runs;
    {
        const std::lock_guard<std::mutex> lock(m_Whole->mutex);
        runs = m_Whole->runsFound;
    }
    if (runs)
        m_Whole->widthsReady = prepareTablePartWidths(*runs, m_Doc, m_Whole->widthsReady);
}

std::unique_ptr<QTextDocument> PagePieces::takeWhole(std::shared_ptr<const TablePartRuns> *runs)
{
    try {
        m_WholeThread->wait();  // joined (the job has ended)
    } catch (...) {
        // the pieces not yet added come by loadNext, parsed anew
        m_Ahead.clear();
        m_Whole.reset();
        m_WholeThread.reset();
        throw;
    }
    std::unique_ptr<QTextDocument> doc(m_Whole->doc);
    m_Whole->doc = nullptr;
    *runs = m_Whole->runs;
    m_Whole.reset();
    m_WholeThread.reset();
    m_Next = count();
    return doc;
}

QByteArray PagePieces::piece(int k) const
{
    const int from = k > 0 ? m_Ends[k - 1] : 0;
    return QByteArray::fromRawData(m_Page.constData() + from, m_Ends[k] - from);
}

void PagePieces::parseAhead()
{
    if (m_Plain || m_Next == 0)
        return;
    for (int k = m_Next + int(m_Ahead.size()); k < count() && int(m_Ahead.size()) < m_AheadMost; ++k) {
        m_Ahead.push_back(parseOnThread(m_Head + m_Styles[k] + piece(k), m_Font, m_StyleSheet, m_BaseUrl));
    }
}

void PagePieces::loadNext()
{
    if (done())
        return;
    const QByteArray text = piece(m_Next);
    const bool first = m_Next == 0;
    if (m_Plain) {
        // a plain text's lines added as they are (a line end ends a block)
        ++m_Next;
        if (first) {
            m_Doc->setPlainText(QString::fromUtf8(text));
        } else {
            QTextCursor cursor(m_Doc);
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(QString::fromUtf8(text));
        }
        return;
    }
    if (first) {
        ++m_Next;
        // the next piece is parsed while this one is added and laid out
        parseAhead();
        // with the head as the next pieces are parsed within
        m_Doc->setHtml(QString::fromUtf8(m_Head + text.mid(m_HeadBytes)));
        m_Tables = alignTableParts(m_Doc);
        return;
    }
    parseAhead();  // unless they are on their way already
    const std::unique_ptr<ThreadResult<QTextDocumentFragment>> parse = std::move(m_Ahead.front());
    m_Ahead.pop_front();
    QTextDocumentFragment fragment;
    try {
        fragment = parse->get();
    } catch (...) {
        // its parse failed (memory exhausted, say): this piece and the ones
        // after it are parsed anew when next asked for
        m_Ahead.clear();
        throw;
    }
    ++m_Next;
    parseAhead();
    QTextCursor cursor(m_Doc);
    cursor.movePosition(QTextCursor::End);
    cursor.insertFragment(fragment);
    // the parts of a long table take the widths of the whole
    m_Tables = alignTableParts(m_Doc, m_Tables);
}

void PagePieces::loadRest(const QString &title)
{
    if (done())
        return;
    const QString step = QString::fromUtf8("Открытие страницы ") + title;
    WaitScope wait(QString::fromUtf8("Открытие отчета"));
    // the waiting window lets events through between two pieces: the index
    // of the next piece is taken anew each time
    while (!done()) {
        wait.step(step, loadedBytes(), m_Page.size());
        loadNext();
    }
    wait.step(step, m_Page.size(), m_Page.size());
}

// The viewers whose pages are still coming: one piece of one of them per
// round of the event loop, in turn, so that no round lays out more than one
// piece however many pages load; none while a command's waiting window is
// up (the command would pay for it, and its window lets events through).
class PieceTurns : public QObject
{
public:
    static PieceTurns &instance()
    {
        // made again should the application have taken the last one with it
        static QPointer<PieceTurns> turns;
        if (!turns)
            turns = new PieceTurns(qApp);
        return *turns;
    }
    void add(CViewHtml *v)
    {
        if (!m_Viewers.contains(v))
            m_Viewers.append(v);
        pace();
    }
    void remove(CViewHtml *v)
    {
        const int i = m_Viewers.indexOf(v);
        if (i < 0)
            return;
        m_Viewers.removeAt(i);
        if (m_Next > i)
            --m_Next;
        // every page whole: what their parses freed goes back to the system
        if (m_Viewers.isEmpty())
            returnFreedMemory();
        pace();
    }

protected:
    void timerEvent(QTimerEvent *event) override
    {
        if (event->timerId() != m_Timer.timerId())
            return;
        // the pages made on threads wait while a command's window is up,
        // unless it only writes its pages now
        const bool waiting = WaitActive();
        for (CViewHtml *v : qAsConst(m_Viewers))
            v->m_Pieces->holdWhole(waiting && !PagesMadeNow());
        if (waiting)
            return;
        if (m_Viewers.isEmpty()) {
            m_Timer.stop();
            return;
        }
        m_Next %= m_Viewers.size();
        CViewHtml *v = m_Viewers.at(m_Next++);
        v->loadNextPiece();  // may remove it
        pace();
    }

private:
    explicit PieceTurns(QObject *parent) : QObject(parent) {}
    // A round at once while a viewer adds its pieces here; else every few
    // milliseconds, to see whether a page made on a thread is ready.
    void pace()
    {
        if (m_Viewers.isEmpty()) {
            m_Timer.stop();
            return;
        }
        int interval = 10;
        for (CViewHtml *v : qAsConst(m_Viewers))
            if (!v->m_Pieces->makingWhole())
                interval = 0;
        if (!m_Timer.isActive() || interval != m_Interval)
            m_Timer.start(interval, this);
        m_Interval = interval;
    }

    QVector<CViewHtml *> m_Viewers;
    int m_Next = 0;
    int m_Interval = -1;
    QBasicTimer m_Timer;
};

CViewHtml::CViewHtml(QString name, QString kind, QWidget *parent) : QWidget(parent)
{
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    m_LoadProgress->hide();
    // the search and the print copy load the rest of a long page first; a
    // piece or a copy that cannot be had (memory exhausted) ends the command
    // with a box, the viewer stays
    auto guarded = [this](const char *what, std::function<void()> command) {
        return [this, what, command] {
            runCommand(QString::fromUtf8(what) + " «" + windowTitle() + "»", command);
        };
    };
    connect(m_ActNext, &QPushButton::clicked, this,
            guarded("поиска в отчете", [this] { FindTextInEditor(false); }));
    connect(m_ActPrev, &QPushButton::clicked, this,
            guarded("поиска в отчете", [this] { FindTextInEditor(true); }));
    connect(m_PreviewButton, &QPushButton::clicked, this,
            guarded("предварительного просмотра отчета", [this] { OnPrintPreviewClick(false); }));
    // Enter in the search line finds the next occurrence
    connect(m_ValueFind, &QLineEdit::returnPressed, this,
            guarded("поиска в отчете", [this] { FindTextInEditor(false); }));

    setWindowTitle(name);

    const bool html = kind == QLatin1String("html");
    m_FilePath = html ? reportPagePath(name) : Lorva_PATH + name;
    QFile file;
    QString why;  // a FIFO would block the open: only a regular file is read
    if (!openRegularFile(file, m_FilePath, &why)) {
        if (QFile::exists(m_FilePath))  // a missing page shows nothing
            ShowWarning("Предупреждение", "Файл " + m_FilePath + " не прочитан: " + why);
        deleteLater();
        return;
    }
    // a page or text is kept as its bytes, each piece decoded when it is
    // added; line ends as text mode reads them
    m_Page = file.readAll();
    if (holdsByte(m_Page, '\r'))
        m_Page.replace("\r", "");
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
    m_Pieces.reset(new PagePieces(m_pDoc, m_Page, !html));
    // the parts of a long table of a page of one piece take the widths of
    // the whole (a longer page's are found where it is made whole)
    if (html && m_Pieces->count() == 1)
        setTableParts(m_pDoc, findTableParts(m_Page, font));
    if (m_Pieces->count() > 1) {
        // a long page is laid out a piece at a time, as far as it is shown
        // (the rest when scrolled to, searched or asked about)
        m_Layout = new PieceLayout(m_pDoc);
        m_pDoc->setDocumentLayout(m_Layout);
        connect(textEdit->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this] { layOutShown(); });
    }
    // the window is shown at its size before the text comes, so that the
    // first screen of a long page is laid out once, as it is added (a
    // document given whole to the editor is laid out in one go, and again
    // when the window takes its size)
    textEdit->setCurrentFont(font);
    textEdit->setDocument(m_pDoc);
    textEdit->viewport()->installEventFilter(this);
    textEdit->setWordWrapMode(QTextOption::WordWrap);
    placeInCascade();
    fitWindowToScreen(this);
    show();
    startLoading();
    textEdit->setTextCursor(QTextCursor(m_pDoc));  // searches start at the top
}

void CViewHtml::startLoading()
{
    if (m_Pieces->count() == 1) {
        m_Pieces->loadNext();
        return;
    }
    // the first screen is there when the viewer opens; the rest of a long
    // page follows from the event loop, a piece per round, read-only meanwhile
    m_Undo = m_pDoc->isUndoRedoEnabled();
    m_pDoc->setUndoRedoEnabled(false);
    textEdit->setReadOnly(true);
    // the scroll bar a long page needs is there from the start: its coming
    // would lay the first piece out again at the narrower width
    m_ScrollBar = textEdit->verticalScrollBarPolicy();
    textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QAbstractTextDocumentLayout *layout = m_pDoc->documentLayout();
    const qreal screen = textEdit->viewport()->height();
    // a page of several screens is made whole on threads from the start,
    // while its first screen is added here
    const bool early = m_Pieces->count() >= kWholeFromStart && m_Pieces->startWhole();
    do {
        m_Pieces->loadNext();
        layOutShown();
    } while (!m_Pieces->done() && layout->blockBoundingRect(m_pDoc->lastBlock()).bottom() < screen);
    if (m_Pieces->done()) {
        loadingDone();
        return;
    }
    // the rest is made into the whole page on threads, or, where none can be
    // had, added here a piece a round
    if (!early && !m_Pieces->startWhole() && m_Page.size() > 0)
        setTableParts(m_pDoc, findTableParts(m_Page, m_pDoc->defaultFont()));
    showLoadProgress();
    PieceTurns::instance().add(this);
}

void CViewHtml::takeWholePage()
{
    std::shared_ptr<const TablePartRuns> runs;
    QTextDocument *doc = m_Pieces->takeWhole(&runs).release();
    doc->setParent(this);
    setTableParts(doc, runs);
    // what the window showed: the same text at its start
    QScrollBar *bar = textEdit->verticalScrollBar();
    const int value = bar->value();
    const QTextCursor was = textEdit->textCursor();
    const int anchor = was.anchor(), position = was.position();
    // the widths of the parts given while no layout hears of them
    alignTableParts(doc, 0, m_pDoc->pageSize().width());
    PieceLayout *layout = nullptr;
    if (m_Layout) {
        layout = new PieceLayout(doc);
        doc->setDocumentLayout(layout);
    }
    textEdit->setDocument(doc);
    m_Pieces->setDocument(doc);
    delete m_pDoc;  // with its layout
    m_pDoc = doc;
    m_Layout = layout;
    QTextCursor cursor(doc);
    cursor.setPosition(std::min(anchor, doc->characterCount() - 1));
    cursor.setPosition(std::min(position, doc->characterCount() - 1), QTextCursor::KeepAnchor);
    textEdit->setTextCursor(cursor);
    bar->setValue(value);
    layOutShown();
}

bool CViewHtml::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == textEdit->viewport() && m_pDoc) {
        // once the editor has given the document its new width
        QTimer::singleShot(0, this, [this] {
            alignTableParts(m_pDoc);
            layOutShown();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void CViewHtml::layOutShown()
{
    if (!m_Layout || m_LayingOut)
        return;
    // the pieces in view laid out, the view holding to what it shows: the
    // occurrence found, the cursor, else a piece laid out before
    m_LayingOut = true;
    QScrollBar *bar = textEdit->verticalScrollBar();
    const int value = bar->value();
    const int anchor = bar->isSliderDown() ? -2
                       : m_Anchor >= 0 ? m_Anchor : textEdit->textCursor().position();
    const qreal shift = m_Layout->layOut(value, value + textEdit->viewport()->height(), anchor);
    if (qRound(shift) != 0)
        bar->setValue(value + qRound(shift));
    m_LayingOut = false;
}

void CViewHtml::loadNextPiece()
{
    if (!m_Pieces || m_Pieces->done())
        return;
    if (m_Pieces->makingWhole() && !m_Pieces->wholeReady()) {
        m_Pieces->prepareWidths();
        showLoadProgress();
        return;
    }
    // a piece that cannot be had stops the loading: the page stays as far as
    // it came (a search or the print copy tries the rest again); the whole
    // page, once made on its threads, comes in one round
    if (!runCommand("загрузки страницы «" + windowTitle() + "»", [this] {
            if (m_Pieces->makingWhole())
                takeWholePage();
            else
                m_Pieces->loadNext();
        })) {
        PieceTurns::instance().remove(this);
        m_LoadProgress->setText(
            QString::fromUtf8("Страница загружена не вся: %1 %").arg(m_Pieces->percent()));
        return;
    }
    layOutShown();
    if (m_Pieces->done())
        loadingDone();
    else
        showLoadProgress();
}

void CViewHtml::showLoadProgress() const
{
    m_LoadProgress->setText(QString::fromUtf8("Загрузка страницы: %1 %").arg(m_Pieces->percent()));
    m_LoadProgress->show();
}

void CViewHtml::loadingDone() const
{
    PieceTurns::instance().remove(const_cast<CViewHtml *>(this));
    m_LoadProgress->hide();
    textEdit->setReadOnly(false);
    textEdit->setVerticalScrollBarPolicy(m_ScrollBar);
    m_pDoc->setUndoRedoEnabled(m_Undo);
}

void CViewHtml::finishLoading() const
{
    if (!m_Pieces || m_Pieces->done())
        return;
    PieceTurns::instance().remove(const_cast<CViewHtml *>(this));
    try {
        if (m_Pieces->makingWhole()) {
            m_Pieces->waitWhole(windowTitle());
            const_cast<CViewHtml *>(this)->takeWholePage();
        } else {
            m_Pieces->loadRest(windowTitle());
        }
    } catch (...) {
        // the rest comes piece by piece again
        PieceTurns::instance().add(const_cast<CViewHtml *>(this));
        throw;
    }
    loadingDone();
    const_cast<CViewHtml *>(this)->layOutShown();
}

bool CViewHtml::isFullyLoaded() const
{
    return !m_Pieces || m_Pieces->done();
}

int CViewHtml::piecesLoaded() const
{
    return m_Pieces ? m_Pieces->loaded() : 0;
}

int CViewHtml::pieceCount() const
{
    return m_Pieces ? m_Pieces->count() : 0;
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

CViewHtml::~CViewHtml()
{
    PieceTurns::instance().remove(this);
}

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
    finishLoading();
    const QTextCursor found = m_pDoc->find(
        needle, textEdit->textCursor(),
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags());
    if (!found.isNull() && found.hasSelection()) {
        // the view holds to the occurrence while the pieces around it take
        // their real heights
        m_Anchor = found.position();
        textEdit->setTextCursor(found);
        textEdit->ensureCursorVisible();
        layOutShown();
        textEdit->ensureCursorVisible();
        m_Anchor = -1;
    }
}

QTextDocument *CViewHtml::makePrintDocument() const
{
    // a copy of the window's document with what was typed into it; taken
    // as it is rather than through HTML text, which would lose the cells'
    // no-wrap formats
    finishLoading();
    QTextDocument *doc = printCopy(textEdit->document());
    doc->setDefaultTextOption(textEdit->document()->defaultTextOption());
    return doc;
}

void CViewHtml::printTo(QPrinter *printer) const
{
    finishLoading();
    WaitScope wait(QString::fromUtf8("Печать отчета"));
    wait.step(QString::fromUtf8("Разметка страниц"));
    std::unique_ptr<QTextDocument> doc(makePrintDocument());
    fitToPrinter(doc.get(), printer);
    printPages(doc.get(), printer);
}

void CViewHtml::OnPrintPreviewClick(bool)
{
    finishLoading();
    if (!m_pDoc)
        return;
    std::unique_ptr<QTextDocument> doc;
    std::unique_ptr<PrintLayoutSteps> steps;
    auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    {
        WaitScope wait(QString::fromUtf8("Предварительный просмотр"));
        wait.step(QString::fromUtf8("Разметка страниц"));
        // a table wider than a portrait page is shown on a landscape one
        bool wider = false;
        doc.reset(printCopyFor(textEdit->document(), printer.get(), &wider, &steps));
        if (wider)
            printer->setPageOrientation(QPageLayout::Landscape);
    }
    // the preview lays the rest of its pages out from the event loop (the
    // first at once, where the copy did not lay them out)
    new CPrintPreview(doc.release(), printer.release(), windowTitle(), std::move(steps));
}
