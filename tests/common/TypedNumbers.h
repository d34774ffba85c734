#pragma once
// Numbers typed as the user types them, in the program's locale.
#include "NumberEdit.h"
#include "TestEnv.h"

#include <QAbstractSpinBox>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QLineEdit>
#include <QLocale>
#include <QtTest>

// The program's locale while alive; the tests' own default (C) afterwards.
struct ProgramLocale {
    ProgramLocale() { QLocale::setDefault(programLocale()); }
    ~ProgramLocale() { QLocale::setDefault(QLocale::c()); }
    ProgramLocale(const ProgramLocale &) = delete;
    ProgramLocale &operator=(const ProgramLocale &) = delete;
};

// The refusals of typed numbers told so far.
inline QStringList refusals(const UiRecorder &ui)
{
    QStringList out;
    for (const UiRecorder::Event &e : ui.events)
        if (e.kind == "notice" && e.title == "Ввод числа")
            out << e.text;
    return out;
}

// Replaces a spin box's text as typed and takes it with Enter; a refusal
// is told once the events are through.
inline void enterNumber(QAbstractSpinBox *box, const QString &text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
    QCoreApplication::processEvents();
}

// Opens the editor of a view's cell, types text into it and leaves it by
// clicking the cell at leave (no Enter). False when no spin box opened.
inline bool typeIntoViewCell(QAbstractItemView *view, const QModelIndex &index,
                             const QModelIndex &leave, const QString &text)
{
    view->setCurrentIndex(index);
    view->edit(index);
    auto *box = view->viewport()->findChild<QAbstractSpinBox *>();
    if (!box)
        return false;
    auto *line = box->findChild<QLineEdit *>();
    line->selectAll();
    QTest::keyClicks(line, text);
    const QRect rect = view->visualRect(leave);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return true;
}
