#pragma once
// Open windows bound to the object whose rows they show.
//
// Every window that shows rows of one object (level windows, the tables of a
// feeder and of a 0.4 kV line, the district data entry, the scheme editors,
// the archive window, the regime display) and every window of the whole
// model (reference books) holds a WindowBinding. It registers
//   - the model the window was opened in: the working directory and the
//     model generation, which a model load starts anew,
//   - the object: its keys npes[, nres[, nzp[, nfid[, nlin]]]] (none for a
//     window of the whole model) and its name as the tree shows it,
//   - whether it holds unsaved edits, how to save them without asking again,
//     whether a calculation runs in it,
//   - the greatest numbers it holds (sections, nodes, objects below a parent).
// With it
//   - commands that move, delete or replace objects close the windows of the
//     objects they touch first (closeBoundWindows): each window with unsaved
//     edits asks "Сохранить / Не сохранять / Отмена", deepest first; "Отмена"
//     keeps every window open and cancels the command;
//   - a window whose object is gone refuses to save (mayWrite);
//   - new numbers are never given twice (nextFreeNumber).
#include <QPointer>
#include <QStringList>
#include <QVector>

#include <functional>

class QObject;

// Numbers a window holds or a command gives out.
enum class NumberKind {
    Object,   // numbers of the objects right below owner (empty owner: enterprises;
              // feeder keys: its 0.4 kV lines)
    Section,  // "key" of the sections of a feeder (4 keys) or of a 0.4 kV line (5 keys)
    Node      // node numbers of the sections of a feeder or of a 0.4 kV line
};

// The model open now; a model load starts a new generation, after which the
// windows of the old one can no longer save.
int modelGeneration();
void startNewModelGeneration();

class WindowBinding
{
public:
    // window: the QObject of the window (not owned); it is registered until
    // the binding goes, so the binding is best a member of the window.
    explicit WindowBinding(QObject *window);
    ~WindowBinding();
    WindowBinding(const WindowBinding &) = delete;
    WindowBinding &operator=(const WindowBinding &) = delete;

    // The object the window shows and its name (looked up in the object's
    // table now when empty). The model is the one open now.
    void setObject(const QStringList &keys, const QString &name = QString());
    const QStringList &keys() const { return m_Keys; }
    QString name() const { return m_Name; }
    // "фидер «ф.10-03 Лесозавод» (1,1,1,3)"; "" for a window of the whole model.
    QString objectText() const;

    // The window holds rows of the objects below its own down to this many
    // keys (the district data entry: 4, its centres and feeders): commands
    // on those objects close it too; 0: none.
    int holdsObjectsDownTo = 0;
    // Closed when the main window closes (the regime display outlives it).
    bool closesWithMainWindow = true;

    std::function<bool()> unsaved;  // unsaved edits (none when not set)
    std::function<bool()> save;     // saves them without asking again; true when saved
    std::function<bool()> busy;     // a calculation runs: the window cannot close now
    // Reads the window's rows again from the files (the copy took its folder
    // over from a copy that had ended): what it shows becomes what is stored;
    // edits not saved stay (not called while there are any).
    std::function<void()> reread;
    // The greatest number of the kind under owner the window holds besides its
    // own keys (0: none).
    std::function<qint64(NumberKind kind, const QStringList &owner)> topNumber;

    QObject *window() const { return m_Window.data(); }
    QString title() const;

    // Set while the window is closed after its question was answered: its
    // own close asks nothing more.
    bool closeResolved() const { return m_Resolved; }

    // The window belongs to the model open now (same working directory and
    // generation).
    bool sameModel() const;
    // Before a save: true when the window belongs to the model open now and
    // its object is still in it. Otherwise the user is told which object and
    // why (the edits stay in the window) and false.
    bool mayWrite() const;
    // Before a save's own checks and questions: false, with the one box that
    // says why, in a copy that may not write its working directory.
    bool folderWritable() const;

private:
    friend bool closeBoundWindows(QVector<WindowBinding *>, const QObject *);
    QPointer<QObject> m_Window;
    QStringList m_Keys;
    QString m_Name;
    QString m_Folder;
    int m_Generation = 0;
    bool m_Resolved = false;
};

// The binding of a window, null when it has none.
WindowBinding *bindingOf(const QObject *window);
// Every bound window of the model open now.
QVector<WindowBinding *> boundWindows();
// The windows of the object with these keys (in the model open now) and of
// every object below it, and the windows of the objects above it that hold
// its rows.
QVector<WindowBinding *> boundWindowsOf(const QStringList &keys);
// The bound windows inside window (its children, grandchildren, ...), and the
// window itself when withSelf.
QVector<WindowBinding *> boundWindowsInside(const QObject *window, bool withSelf);

// Closes the windows, deepest first (more keys first, then the inner window
// first). First every window with unsaved edits asks "Данные изменены.
// Сохранить изменения?" (save, discard, cancel); "Отмена", a failed save or
// a running calculation (told) leave every window open and give false.
// keepOpen is asked like the others but not closed: it is the window that
// closes itself.
bool closeBoundWindows(QVector<WindowBinding *> windows, const QObject *keepOpen = nullptr);
// For a window's own close: its bound children and itself, asked as above.
bool mayCloseWithChildren(QObject *window);

// Every window of the model open now reads its rows again (reread), but
// those holding unsaved edits (their saves merge onto a fresh read) and
// those running a calculation.
void rereadBoundWindows();

// The greatest number of the kind under owner held by the open windows of
// the model (the keys of their objects included); 0 when none.
qint64 heldNumber(NumberKind kind, const QStringList &owner);
// A whole number of a table cell (a key or node number); anything else
// counts as 0.
qint64 wholeNumber(const QString &text);
// The greatest number of the kind under owner stored in its table now
// (pes .. fider04 for objects, uch_fid or uch_04 for sections and nodes); 0
// when none. Numbers that are not whole count as 0.
qint64 storedTopNumber(NumberKind kind, const QStringList &owner);
// One more than both: a number no open window and no stored row has.
qint64 nextFreeNumber(NumberKind kind, const QStringList &owner);
