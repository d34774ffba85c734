#pragma once
// The UI seam for programs nobody watches (benchmarks, child processes of
// tests): shows nothing, answers Yes to every question.
#include "UiSeam.h"

class QuietUi : public UiHandler
{
public:
    void notice(NoticeKind, const QString &, const QString &, QObject *) override {}
    bool ask(const QString &, const QString &) override { return false; }  // Yes
    void openViewer(const QString &, const QString &) override {}
};
