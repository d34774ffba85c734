#pragma once
// The forms of the program, built bare from their .ui files (list made by
// CMake from the forms folder).
#include <QVector>

class QWidget;

struct FormEntry {
    const char *name;       // file name without ".ui"
    QWidget *(*build)();    // a new top-level widget with the form set up
};

QVector<FormEntry> allForms();
