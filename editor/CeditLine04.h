#pragma once
// 0.4 kV line scheme editor window.
#include "EditScene04.h"
#include "SchemeEditor.h"

class CmenuBranch04;
class CmenuNode04;

class CeditLine04 : public SchemeEditorWindow
{
    Q_OBJECT
public:
    // The current 0.4 kV line (NPES..NLIN, UNOM, pNameRas as they are now);
    // parent is not used: the window is top-level.
    explicit CeditLine04(QWidget *parent = nullptr);
    // A given line.
    explicit CeditLine04(const SchemeObject &line);

    EditScene04 *m_pScene = nullptr;
    CmenuNode04 *m_pMenuNode04 = nullptr;
    CmenuBranch04 *m_pMenuBranch04 = nullptr;

    // The window title: the line's name from fider04 (its number when it has
    // none), followed by the feeder's name.
    static QString lineTitle(const SchemeObject &line);

public slots:
    void slot_NodeExec(int code) override;

protected:
    bool schemeFileWrite(const SxemaFid &record, FileWrite *out) override;
    bool findsKind(int kind) const override;
};

// Opener for the 0.4 kV sections table: the editor of the line with these
// keys (npes..nlin), drawn at the feeder's voltage, titled by the line's
// and the feeder's names; one per line (a second request shows and raises the
// open one).
QWidget *createLine04SchemeEditor(QWidget *owner, const QStringList &keys, double unom,
                                  const QStringList &names);
