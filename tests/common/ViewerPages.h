// A long loss page and typed text for the viewer and printing tests.
#pragma once

#include "Globals.h"
#include "HtmlReport.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QString>
#include <QStringList>

// A loss page of the given rows in the html folder, cut by the page writer
// into tables of 200; cellStyle is added to the plain cells' tags.
inline void writeLongPage(const QString &title, int rows, const QString &cellStyle = QString())
{
    QDir().mkpath(Lorva_PATH + "html");
    pNameRas = QStringList{"Северные сети", "Район"};
    QStringList body = Tab04Html();
    for (int i = 0; i < rows; ++i) {
        const QString td = i % 7 == 0 ? "<td align='center'><span style=\" font-weight:600; \">"
                                      : "<td align='center'" + cellStyle + ">";
        QString row = QString("<tr BGCOLOR = '%1'>").arg(i % 7 == 0 ? "#CCEEDD" : "#FFFFFF");
        row += td + QString("ТП-%1 &lt;Л-%2&gt;").arg(i).arg(i % 5) + "</td>" + td + "ВЛ</td>";
        for (int c = 3; c <= 18; ++c)
            row += td + QString::number(i * 0.37 + c, 'f', 2) + "</td>";
        body << row + "</tr>\n";
    }
    body << "</table>\n<caption><h3 align = 'left'>Температура -8.5</h3></caption>";
    HtmlBody(title, "Январь 2025", body, 1);
}

// Types text into a widget as key presses (Cyrillic too).
inline void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}
