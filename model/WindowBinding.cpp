/*
 * Ties open windows to the model objects they show, so that saving, closing and numbering take the
 * other open windows into account. A binding joins a shared list when constructed and leaves it
 * when destroyed, and the searches, closing and numbering walk that list. It also remembers the
 * folder and generation it was bound under; once either differs from the current one, it may not
 * write, is not reread and lends no numbers. Closing asks about unsaved changes first and closes
 * afterwards, with m_Resolved carrying the answers between the two. New numbers top both the
 * stored tables and the open windows.
 */
#include "WindowBinding.h"

#include "CommandReads.h"
#include "WorkDirLock.h"

#include "Globals.h"
#include "TableEvents.h"
#include "TableFile.h"
#include "TableSave.h"
#include "TableXml.h"
#include "UiSeam.h"

#include <QFile>
#include <QObject>
#include <QVariant>

#include <algorithm>

namespace {

// Bindings copy this value, so a model loaded anew into the same folder still counts as a
// different one.
int g_generation = 1;

// Made on first use and kept in order of construction. The list does not own its bindings.
QVector<WindowBinding *> &registry()
{
    static QVector<WindowBinding *> all;
    return all;
}

// The table of the objects of a level (keys: 1 enterprise .. 5 line 0,4 kV).
struct ObjectTable {
    TableShape shape;
    const char *nameAttr;
    const char *word;  // the object as messages name it
    bool feminine;
};

// The key count is the level: 3 keys give tables[2], the ЦП. No keys, or more than 5, give null,
// which callers must check.
const ObjectTable *objectTable(int keyCount)
{
    static const ObjectTable tables[] = {
        {TableShape::pes(), "name", "ПЭС", false},
        {TableShape::res(), "name", "РЭС", false},
        {TableShape::zentr(), "name", "ЦП", false},
        {TableShape::fider(), "name", "фидер", false},
        {TableShape::fider04(), "nazv", "линия 0,4 кВ", true},
    };
    return keyCount >= 1 && keyCount <= 5 ? &tables[keyCount - 1] : nullptr;
}

bool tableExists(const TableShape &t)
{
    return QFile::exists(Lorva_PATH + t.base + ".xml");
}

// Indexed by the owner's key count: under an owner of 3 keys, siblings differ in nfid.
const QStringList kKeyAttrs{"npes", "nres", "nzp", "nfid", "nlin"};

// Compares whole keys, not characters: 1,12 does not start with 1,1. Equal lists match, and an
// empty prefix matches everything.
bool startsWith(const QStringList &keys, const QStringList &prefix)
{
    if (keys.size() < prefix.size())
        return false;
    for (int i = 0; i < prefix.size(); ++i)
        if (keys[i] != prefix[i])
            return false;
    return true;
}

int objectDepth(const QObject *o)
{
    int depth = 0;
    for (const QObject *p = o ? o->parent() : nullptr; p; p = p->parent())
        ++depth;
    return depth;
}

// Strict: an object is not inside itself, hence withSelf in boundWindowsInside().
bool inside(const QObject *o, const QObject *ancestor)
{
    for (const QObject *p = o ? o->parent() : nullptr; p; p = p->parent())
        if (p == ancestor)
            return true;
    return false;
}

QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace

// Text that is no number, such as 12a, or does not fit gives 0, so it cannot raise a maximum taken
// over a column.
qint64 wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

int modelGeneration()
{
    return g_generation;
}

// Bindings made earlier keep their old number, so sameModel() is false for them until setObject()
// binds them again.
void startNewModelGeneration()
{
    ++g_generation;
    TableEvents::forgetWrites();
}

WindowBinding::WindowBinding(QObject *window)
    : m_Window(window), m_Folder(Lorva_PATH), m_Generation(g_generation)
{
    registry().append(this);
}

WindowBinding::~WindowBinding()
{
    registry().removeAll(this);
}

// Binds to the current folder and generation as well as to the keys. The table is read only when
// no name is given; without a matching row the name stays empty.
void WindowBinding::setObject(const QStringList &keys, const QString &name)
{
    m_Keys = keys;
    m_Name = name;
    m_Folder = Lorva_PATH;
    m_Generation = g_generation;
    const ObjectTable *t = objectTable(keys.size());
    if (!m_Name.isEmpty() || !t || !tableExists(t->shape))
        return;
    const TableShape &shape = t->shape;
    const TableRows rows = ReadOwnerRows(shape.base, shape.attrs, shape.rowElem, keys);
    if (!rows.isEmpty())
        m_Name = rows.first().value(shape.attrs.indexOf(t->nameAttr));
}

QString WindowBinding::objectText() const
{
    const ObjectTable *t = objectTable(m_Keys.size());
    if (!t)
        return QString();
    return QString::fromUtf8(t->word) + " «" + m_Name + "» (" + m_Keys.join(",") + ")";
}

QString WindowBinding::title() const
{
    return m_Window ? m_Window->property("windowTitle").toString() : QString();
}

bool WindowBinding::sameModel() const
{
    return m_Generation == g_generation && m_Folder == Lorva_PATH;
}

namespace {
QString notSavedText(const QString &title)
{
    return "Изменения окна «" + title + "» не сохранены, они остаются в окне.";
}
} // namespace

bool WindowBinding::folderWritable() const
{
    const QString readOnly = readOnlyRefusal(Lorva_PATH);
    if (readOnly.isEmpty())
        return true;
    ShowError("Ошибка", "Данные не сохранены: " + readOnly + ". " + notSavedText(title()));
    return false;
}

// The object is looked up last, once the binding is known to belong to the current model: in
// another model the same keys could name a different object.
bool WindowBinding::mayWrite() const
{
    const QString notSaved = notSavedText(title());
    if (!folderWritable())
        return false;
    if (!sameModel()) {
        ShowWarning("Предупреждение", "Окно открыто для модели сети, которая с тех пор заменена "
                                      "другой. "
                                          + notSaved);
        return false;
    }
    const ObjectTable *t = objectTable(m_Keys.size());
    // no table of such objects at all: nothing here deleted the object (the
    // program never removes a table; an empty one is refused)
    if (!t || !tableExists(t->shape))
        return true;
    // the object is looked for in a whole read of its table only (told once)
    CommandReads reads;
    const TableFile file = TableFile::read(t->shape);
    reportTableRead(file, t->shape.base);
    // Comes before the row check, so a refusal here ends the save without claiming that the object
    // was deleted.
    if (!commandMayWrite())
        return false;
    if (!file.rowsOf(m_Keys).isEmpty())
        return true;
    ShowWarning("Предупреждение",
                capitalised(objectText())
                    + (t->feminine ? " не найдена в модели: ее удалили или перенесли в другое "
                                     "место. "
                                   : " не найден в модели: его удалили или перенесли в другое "
                                     "место. ")
                    + notSaved);
    return false;
}

WindowBinding *bindingOf(const QObject *window)
{
    for (WindowBinding *b : registry())
        if (b->window() == window)
            return b;
    return nullptr;
}

// A copy, so the registry may change during a walk. The bindings in it are not guarded, though:
// code that runs window callbacks must allow for one being destroyed.
QVector<WindowBinding *> boundWindows()
{
    QVector<WindowBinding *> out;
    for (WindowBinding *b : registry())
        if (b->window())
            out.append(b);
    return out;
}

void rereadBoundWindows()
{
    for (WindowBinding *b : boundWindows()) {
        // Rereading is only for windows with nothing to lose: unsaved edits or a running
        // calculation keep a window as it is.
        if (!b->sameModel() || !b->reread || (b->unsaved && b->unsaved())
            || (b->busy && b->busy()))
            continue;
        const QPointer<QObject> alive(b->window());
        b->reread();
        if (!alive)
            break;  // a window went: the list is no longer the one walked
    }
}

QVector<WindowBinding *> boundWindowsOf(const QStringList &keys)
{
    QVector<WindowBinding *> out;
    for (WindowBinding *b : boundWindows()) {
        const QStringList &k = b->keys();
        if (k.isEmpty() || !b->sameModel())
            continue;  // the same keys in another model are another object
        // For keys 1,2,3 a window on 1,2,3,4 matches as lying beneath; one on 1,2 matches only if
        // its holdsObjectsDownTo is at least 3.
        if (startsWith(k, keys)
            || (keys.size() <= b->holdsObjectsDownTo && startsWith(keys, k)))
            out.append(b);
    }
    return out;
}

QVector<WindowBinding *> boundWindowsInside(const QObject *window, bool withSelf)
{
    QVector<WindowBinding *> out;
    for (WindowBinding *b : boundWindows())
        if ((withSelf && b->window() == window) || inside(b->window(), window))
            out.append(b);
    return out;
}

// A busy window, a cancel or a failed save stops the asking before the closing pass begins, though
// saves already made stay made. keepOpen is asked like the others if listed, but is only marked,
// not closed. True means that closing was agreed to; a window may still refuse its close.
bool closeBoundWindows(QVector<WindowBinding *> windows, const QObject *keepOpen)
{
    // deepest first: a line's table before its feeder's, a child before its opener
    std::stable_sort(windows.begin(), windows.end(), [](WindowBinding *a, WindowBinding *b) {
        if (a->keys().size() != b->keys().size())
            return a->keys().size() > b->keys().size();
        return objectDepth(a->window()) > objectDepth(b->window());
    });
    // a save may close other windows (the sections tables of the lines a
    // lines table deletes): windows are followed by guarded pointers
    QVector<QPointer<QObject>> order;
    for (WindowBinding *b : windows)
        if (b->window())
            order.append(b->window());
    QVector<QPointer<QObject>> asked;
    // Takes back only the marks set by this call; those of an enclosing close stay.
    auto undo = [&] {
        for (const QPointer<QObject> &w : asked)
            if (WindowBinding *b = bindingOf(w))
                b->m_Resolved = false;
    };
    for (const QPointer<QObject> &w : order) {
        // Looked up afresh each time, since a save for an earlier window may have destroyed this
        // binding.
        WindowBinding *b = bindingOf(w);
        if (!b || b->m_Resolved)
            continue;  // gone, or already answered in an enclosing close
        if (b->busy && b->busy()) {
            ShowWarning("Предупреждение",
                        "В окне «" + b->title() + "» идет расчет. Дождитесь его окончания");
            undo();
            return false;
        }
        if (!b->unsaved || !b->unsaved())
            continue;
        switch (AskUnsaved("Данные изменены. Сохранить изменения?", b->title())) {
        case UnsavedAnswer::Save:
            if (!b->save || !b->save()) {
                undo();
                return false;
            }
            break;
        case UnsavedAnswer::Discard:
            break;
        case UnsavedAnswer::Cancel:
            undo();
            return false;
        }
        // The question or the save may have removed the window itself, so b is not used after
        // them.
        if (WindowBinding *still = bindingOf(w)) {
            still->m_Resolved = true;
            asked.append(w);
        }
    }
    // every window may go now
    if (WindowBinding *self = bindingOf(keepOpen))
        self->m_Resolved = true;
    for (const QPointer<QObject> &w : order) {
        WindowBinding *b = bindingOf(w);
        if (!b || w == keepOpen)
            continue;
        // Marked before the call, so that a close which consults mayCloseWithChildren() does not
        // ask again.
        b->m_Resolved = true;
        bool closed = true;
        // Called by name, so no widget type is needed here; the direct connection makes the result
        // available on return. If the call cannot be made, closed stays true.
        QMetaObject::invokeMethod(w, "close", Qt::DirectConnection, Q_RETURN_ARG(bool, closed));
        // A window that stayed open must be asked again next time.
        if (!closed)
            if (WindowBinding *still = bindingOf(w))
                still->m_Resolved = false;
    }
    return true;
}

// Passes window as keepOpen because its own close is what is being decided: the windows inside it
// are closed here, it is not.
bool mayCloseWithChildren(QObject *window)
{
    const WindowBinding *self = bindingOf(window);
    if (self && self->closeResolved())
        return true;
    return closeBoundWindows(boundWindowsInside(window, true), window);
}

qint64 heldNumber(NumberKind kind, const QStringList &owner)
{
    qint64 top = 0;
    for (WindowBinding *b : boundWindows()) {
        if (!b->sameModel())
            continue;
        const QStringList &k = b->keys();
        // Owner 1,2 and a window on 1,2,7,3 give 7: the key just below the owner counts, however
        // deep the window is. The size test keeps the index in range.
        if (kind == NumberKind::Object && k.size() > owner.size() && startsWith(k, owner))
            top = qMax(top, wholeNumber(k[owner.size()]));
        if (b->topNumber)
            top = qMax(top, b->topNumber(kind, owner));
    }
    return top;
}

// Gives 0 when the level has no table, the file is absent or the owner has no rows, so numbering
// then starts at 1.
qint64 storedTopNumber(NumberKind kind, const QStringList &owner)
{
    TableShape shape;
    QStringList numberAttrs;
    if (kind == NumberKind::Object) {
        const ObjectTable *t = objectTable(owner.size() + 1);
        if (!t)
            return 0;
        shape = t->shape;
        numberAttrs = QStringList{kKeyAttrs[owner.size()]};
    } else {
        // Sections and their nodes exist only under 4 keys (a feeder) or 5 (a 0,4 kV line).
        if (owner.size() != 4 && owner.size() != 5)
            return 0;
        shape = owner.size() == 4 ? TableShape::uchFid() : TableShape::uch04();
        // A node may stand at either end of a section, so both columns are searched.
        numberAttrs = kind == NumberKind::Section ? QStringList{"key"}
                                                  : QStringList{"nyzln", "nyzlk"};
    }
    if (!tableExists(shape))
        return 0;
    // only the owner's rows are decoded
    QVector<int> columns;
    for (const QString &a : numberAttrs)
        columns.append(shape.attrs.indexOf(a));
    qint64 top = 0;
    for (const QStringList &row : ReadOwnerRows(shape.base, shape.attrs, shape.rowElem, owner))
        for (int c : columns)
            top = qMax(top, wholeNumber(row.value(c)));
    return top;
}

// With 7 stored and 9 held by an open window the result is 10; gaps below the top are not reused.
// Nothing is reserved: a second call gives the same number until a table or window holds the
// first.
qint64 nextFreeNumber(NumberKind kind, const QStringList &owner)
{
    return qMax(storedTopNumber(kind, owner), heldNumber(kind, owner)) + 1;
}
