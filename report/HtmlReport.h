#pragma once
// Report pages: the page writer and the header rows shared by several reports.
#include <QString>
#include <QStringList>

// Writes html/<page name>.html for the title and, in modes 1 and 2, opens it
// in a report viewer. Modes 0 and 1 open the main table; mode 2 leaves that to
// the body. The title, the period and the names of pNameRas are escaped; the
// body pieces are markup and go in as they are (callers escape model texts
// with HtmlEsc), except that table cells holding only numbers are marked
// not to wrap (numberCellsNoWrap).
void HtmlBody(QString title, QString period, QStringList body, int mode);

// The markup with every table cell whose text holds only numbers (digits,
// signs, points, commas, "%", blanks and line breaks) marked
// style='white-space:nowrap', so that a narrow window never breaks a number.
QString numberCellsNoWrap(const QString &markup);

// Header rows of the loss summary table; 0 adds the voltage-loss column.
QStringList TableHtml(int mode);
// Header rows of the 0.4 kV lines table.
QStringList Tab04Html();
// Caption, table start and header rows of the transformer and line
// parameter table; 0 adds the head-section and no-load-loss columns.
QStringList TabParHtml(int mode);

// A model text made safe for a page.
QString HtmlEsc(const QString &text);

// The page name of a report title: one safe file-name component without "/".
QString reportPageName(const QString &title);
// A file name made of a model name and a suffix of ours (" - ТП.xlsx"): the
// name is cut as a page name is, the suffix kept whole, so that two suffixes
// give two files however long the name.
QString fileNameWithSuffix(const QString &name, const QString &suffix);
// Full path of the page file of a report title.
QString reportPagePath(const QString &title);
