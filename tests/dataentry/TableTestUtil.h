#pragma once
// Small helpers for driving the data-entry tables in tests.
#include "TableXml.h"
#include "TestEnv.h"
#include "TypedNumbers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QHash>
#include <QHeaderView>
#include <QKeySequence>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

#include <algorithm>
#include <functional>

// A table row of the attribute list: "0" in every column but the ones given.
inline QStringList rowOf(const QStringList &attrs, const QList<QPair<QString, QString>> &values)
{
    QStringList v;
    for (int i = 0; i < attrs.size(); ++i)
        v << "0";
    for (const auto &p : values)
        v[attrs.indexOf(p.first)] = p.second;
    return v;
}

// Row whose cell in column holds exactly text, -1 when none.
inline int rowWith(const QTableWidget *table, int column, const QString &text)
{
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->item(r, column) && table->item(r, column)->text() == text)
            return r;
    return -1;
}

inline QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *it = table->item(row, column);
    return it ? it->text() : QString("<none>");
}

// Texts of one column from top to bottom.
inline QStringList columnTexts(const QTableWidget *table, int column)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << cellText(table, r, column);
    return out;
}

// A file of the working directory read back through the table reader.
inline TableRows storedRows(const QString &base, const QStringList &attrs, const QString &rowElem)
{
    TableRead status = TableRead::Missing;
    const TableRows rows = ReadShablonXML(base, attrs, rowElem, &status);
    return status == TableRead::Complete ? rows : TableRows();
}

// One XML element with the given attributes (values are plain test texts).
inline QByteArray xmlRow(const QString &elem, const QStringList &attrs, const QStringList &values)
{
    QString s = "  <" + elem;
    for (int i = 0; i < attrs.size() && i < values.size(); ++i)
        s += " " + attrs[i] + "=\"" + values[i].toHtmlEscaped() + "\"";
    return (s + "/>\n").toUtf8();
}

inline QByteArray xmlTable(const QString &root, const QByteArray &rows)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root.toUtf8()
           + " created=\"01.01.2024 00:00:00\" modeling_authority=\"TAVIR\">\n" + rows + "</"
           + root.toUtf8() + ">\n";
}

// Clicks a cell of a shown table with the mouse.
inline void clickCell(QTableWidget *table, int row, int column,
                      Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    const QRect rect = table->visualItemRect(table->item(row, column));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, keys, rect.center());
}

// Every key a table view moves its current cell with (each cursor action:
// the arrows, Home, End, Page Up, Page Down, Tab, Backtab), alone and with
// Ctrl, Shift and both, and Ctrl+A.
inline QStringList navigationKeys()
{
    QStringList out;
    for (const char *key :
         {"Up", "Down", "Left", "Right", "Home", "End", "PgUp", "PgDown", "Tab", "Backtab"})
        for (const char *with : {"", "Ctrl+", "Shift+", "Ctrl+Shift+"})
            out << QString(with) + key;
    return out << "Ctrl+A";
}

// The rows holding a highlighted (selected) cell, top to bottom.
inline QList<int> highlightedRows(const QAbstractItemView *view)
{
    QList<int> rows;
    for (const QModelIndex &i : view->selectionModel()->selectedIndexes())
        if (!rows.contains(i.row()))
            rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Presses keys on a widget as the user does, e.g. "Down Down Ctrl+End".
inline void pressKeys(QWidget *w, const QString &keys)
{
    for (const QString &k : keys.split(' ', Qt::SkipEmptyParts)) {
        const int code = QKeySequence(k)[0];
        QTest::keyClick(w, Qt::Key(code & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(code & Qt::KeyboardModifierMask));
    }
}

// Clicks a column's header with the mouse (a sortable table sorts by it).
inline void clickHeader(QTableView *table, int column)
{
    QHeaderView *h = table->horizontalHeader();
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2,
                    h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Does what a test's steps say, as the user would: "click:N" clicks row N in
// column ("ctrlclick:N", "shiftclick:N" with Ctrl or Shift held), "find:text" searches with the dialog's search line and button,
// "sort" clicks column's header, a name of actions runs it, anything else
// is keys pressed on the table ("Down", "Ctrl+End").
inline void doSteps(QTableWidget *table, int column, const QString &steps, QLineEdit *findLine,
                    QAbstractButton *findButton,
                    const QHash<QString, std::function<void()>> &actions)
{
    for (const QString &step : steps.split(' ', Qt::SkipEmptyParts)) {
        if (step.startsWith("find:")) {
            findLine->setText(step.mid(5));
            QTest::mouseClick(findButton, Qt::LeftButton);
        } else if (step.startsWith("click:")) {
            clickCell(table, step.mid(6).toInt(), column);
        } else if (step.startsWith("ctrlclick:")) {
            clickCell(table, step.mid(10).toInt(), column, Qt::ControlModifier);
        } else if (step.startsWith("shiftclick:")) {
            clickCell(table, step.mid(11).toInt(), column, Qt::ShiftModifier);
        } else if (step == "sort") {
            clickHeader(table, column);
        } else if (actions.contains(step)) {
            actions.value(step)();
        } else {
            pressKeys(table, step);
        }
    }
}

// Replaces the text of a spin box as typed (no Enter).
inline void typeInto(QAbstractSpinBox *box, const QString &text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

// Opens the cell's editor, types text into it and leaves it by clicking
// another cell (no Enter). Returns false when no spin box editor opened.
inline bool typeIntoCell(QTableWidget *table, int row, int column, const QString &text,
                         int leaveRow, int leaveColumn)
{
    const QAbstractItemModel *m = table->model();
    return typeIntoViewCell(table, m->index(row, column), m->index(leaveRow, leaveColumn), text);
}

// Deletes the windows closed with delete-on-close.
inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
