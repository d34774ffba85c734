#pragma once
// Report pages: the page writer and the header rows shared by several reports.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Writes html/<page name>.html for the title and, in modes 1 and 2, opens it
// in a report viewer. Modes 0 and 1 open the main table; mode 2 leaves that to
// the body. The title, the period and the names of pNameRas are escaped; the
// body pieces are markup and go in as they are (callers escape model texts
// with HtmlEsc), except that table cells holding only numbers are marked
// not to wrap (numberCellsNoWrap), and long tables are cut into parts with
// their header repeated (splitLongTables).
void HtmlBody(QString title, QString period, QStringList body, int mode);

// A page HtmlBody would write, made and written on a thread of its own while
// the caller goes on (writing another page, say): body() runs there and
// reads only what it was given. finish() waits for it, the waiting window
// moving, then tells a failure or opens the page as HtmlBody does; the
// page's exception, if it threw one, is thrown there.
class ThreadGroup;
class PageOnThread
{
public:
    PageOnThread(QString title, QString period, int mode, std::function<QStringList()> body);
    ~PageOnThread();  // waits for the page; shows nothing
    PageOnThread(const PageOnThread &) = delete;
    PageOnThread &operator=(const PageOnThread &) = delete;
    void finish();

private:
    struct Job;
    std::shared_ptr<Job> m_Job;
    std::unique_ptr<ThreadGroup> m_Threads;
};

// The markup with every table cell whose text holds only numbers (digits,
// signs, points, commas, "%", blanks and line breaks) marked
// style='white-space:nowrap', so that a narrow window never breaks a number.
QString numberCellsNoWrap(const QString &markup);

// Data rows of one table of a page at most: a longer table is written as
// several tables of the same start tag and header rows, so that a page of
// any size opens and lays out in bounded steps.
constexpr int kPageTableRows = 100;
// The first part of a table that is cut holds fewer rows: a page's first
// screen is laid out as soon as its first part is.
constexpr int kPageFirstTableRows = 25;

// The markup with every table of more than maxRows data rows cut into
// tables of at most maxRows data rows, the first of them of at most
// firstRows (never more than maxRows). Each part repeats the table's start
// tag and its header rows (the first row and the rows after it holding
// header cells or no cell at all); the parts follow one another as "</table>\n<table". A cut never
// falls inside cells spanning several rows, nor in a table holding another.
QByteArray splitLongTables(const QByteArray &markup, int maxRows = kPageTableRows,
                           int firstRows = kPageFirstTableRows);
QString splitLongTables(const QString &markup, int maxRows = kPageTableRows,
                        int firstRows = kPageFirstTableRows);

// The text of the page HtmlBody writes, with the time of writing stamp
// (now when null) and tables of at most maxTableRows data rows (0: as the
// body gives them).
QString reportPageText(const QString &title, const QString &period, const QStringList &body,
                       int mode, int maxTableRows = kPageTableRows,
                       const QString &stamp = QString());

// The main table's start as the page writer writes it in modes 0 and 1
// (the table tag and "<tr>"), for a mode 2 page that puts lines before it.
QString pageTableStart();

// Header rows of the loss summary table; 0 adds the voltage-loss column.
QStringList TableHtml(int mode);
// Header rows of the 0.4 kV lines table.
QStringList Tab04Html();
// Caption, table start and header rows of the transformer and line
// parameter table; 0 adds the head-section and no-load-loss columns.
QStringList TabParHtml(int mode);

// A model text made safe for a page.
QString HtmlEsc(const QString &text);

// Results beyond this magnitude, or not finite, come from extreme data: no
// page, table or file shows them as numbers.
constexpr double kResultBound = 1e15;
bool isUsableResult(double v);
// The text of a result with the given decimals; kNoResult when it is no
// usable result (a sum of many results may be none though each one is). A
// value that rounds to zero has no sign.
QString resultText(double v, int decimals);
// A number's text without the '-' of a negative value that rounds to zero
// ("-0.00" gives "0.00"); other texts as they are.
QString withoutSignedZero(QString text);
// Stands for a result that is no usable number.
extern const QString kNoResult;
// part as a percentage of whole with the given decimals: "0" (in the
// decimals) when there is no whole, kNoResult when the share is no usable
// number (a tiny whole).
QString shareText(double part, double whole, int decimals);

// The page name of a report title: one safe file-name component without "/".
QString reportPageName(const QString &title);
// A file name made of a model name and a suffix of ours (" - ТП.xlsx"): the
// name is cut as a page name is, the suffix kept whole, so that two suffixes
// give two files however long the name.
QString fileNameWithSuffix(const QString &name, const QString &suffix);
// The page file of a report title to be shown: in a copy that may only read
// its working directory, the page it made itself when it made one; else
// the one in html.
QString reportPagePath(const QString &title);
// Where the page of a report title is written now: html of the working
// directory, or, in a copy that may only read it, a folder of this
// process's own (removed when it ends): a report that only shows leaves the
// working directory unchanged.
QString reportPageWritePath(const QString &title);
