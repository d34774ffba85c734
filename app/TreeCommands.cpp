// Editing commands of the object tree: add, add lower, copy, insert, move,
// delete and sort by name.
#include "CTreeLorva10.h"

#include "ObjectOps.h"
#include "TableFile.h"
#include "UiSeam.h"
#include "WindowBinding.h"
#include "WorkDirLock.h"

namespace {

// The object words of the questions: a new object, an object named, a copy of it.
const char *kWord[] = {"ПЭС", "РЭС", "ЦП", "фидер"};
const char *kWordOf[] = {"ПЭС", "РЭС", "ЦП", "фидера"};
const char *kPluralWord[] = {"все ПЭС", "все РЭС", "все ЦП", "все фидера"};
const char *kNewName[] = {"Новый ПЭС", "Новый РЭС", "Новый ЦП", "Новый фидер"};
const char *kHisPlural[] = {"ПЭС", "его РЭС", "его ЦП", "его фидеров"};

QString word(const char *const *words, int level)
{
    return QString::fromUtf8(words[qBound(0, level, 3)]);
}

// "фидер «ф.10-01»"
QString named(int level, const QString &name)
{
    return word(kWord, level) + " «" + name + "»";
}

// Name and nominal voltage (kV, as stored) of a supply centre; empty when it
// has no row.
QPair<QString, QString> centreVoltage(const QStringList &keys)
{
    const QStringList owner = keys.mid(0, 3);
    const TableRows zentr =
        ReadOwnerRows("zentr", {"npes", "nres", "nzp", "name", "unom"}, "ZP", owner);
    for (const QStringList &r : zentr)
        if (r.mid(0, 3) == owner)
            return {r.value(3), r.value(4).trimmed()};
    return {};
}

QString voltageText(const QString &unom)
{
    bool ok = false;
    const double u = unom.toDouble(&ok);
    return ok ? QString::number(u, 'g', 6) + " кВ" : "«" + unom + "»";
}

// For a feeder going under another supply centre: the sentence that says the
// two centres' voltages differ, "" when they agree (or are not known).
QString voltageWarning(const QStringList &feeder, const QString &name, const QStringList &target)
{
    if (feeder.size() < 4 || target.size() < 3 || feeder.mid(0, 3) == target.mid(0, 3))
        return QString();
    const QPair<QString, QString> from = centreVoltage(feeder);
    const QPair<QString, QString> to = centreVoltage(target);
    if (from.second.isEmpty() || to.second.isEmpty())
        return QString();
    bool okFrom = false, okTo = false;
    const double a = from.second.toDouble(&okFrom), b = to.second.toDouble(&okTo);
    if (okFrom && okTo ? qFuzzyCompare(a, b) : from.second == to.second)
        return QString();
    return "Напряжения различаются: фидер «" + name + "» взят из ЦП «" + from.first + "» на "
           + voltageText(from.second) + ", а ЦП «" + to.first + "» — на " + voltageText(to.second)
           + ". ";
}

} // namespace

QString CTreeLorva10::itemName(const QModelIndex &index) const
{
    return index.sibling(index.row(), 0).data().toString();
}

// "в ЦП «ЦП-1»" for an object of the level under the current item's parent
// ("" for an enterprise); under the current item itself when below.
QString CTreeLorva10::placeText(int level, bool below) const
{
    const QModelIndex current = TreeView->currentIndex();
    const QModelIndex parent = below ? current : current.parent();
    if (level <= 0 || !parent.isValid())
        return QString();
    return " в " + named(level - 1, itemName(parent));
}

void CTreeLorva10::slot_addObj()
{
    if (refusedWhileReadOnly("Добавление"))
        return;
    // the first enterprise of an empty model has no item to start from
    const bool first = !m_hasCurrent && isEmptyTree();
    if (first)
        m_Level = 0;
    UROV = m_Level;
    const QString where = first ? QString() : placeText(m_Level, false);
    if (MsgBox("Добавить новый " + word(kWord, m_Level) + where + "?", "Добавление"))
        return;
    if (!first && modifyTree())
        return;
    const bool done = CreateNewObj(m_Level);
    const int level = m_Level;
    LoadTree();
    if (done) {
        LineFind->setText(word(kNewName, level));
        slot_Find();
    }
}

void CTreeLorva10::slot_addLowObj()
{
    if (refusedWhileReadOnly("Добавление"))
        return;
    if (m_Level >= 3)
        return;
    UROV = m_Level;
    if (MsgBox("Добавить новый " + word(kWord, m_Level + 1) + placeText(m_Level + 1, true) + "?",
               "Добавление"))
        return;
    if (modifyTree())
        return;
    const int level = m_Level + 1;
    const bool done = CreateNewObj(level);
    LoadTree();
    if (done) {
        LineFind->setText(word(kNewName, level));
        slot_Find();
    }
}

void CTreeLorva10::slot_copyObj()
{
    if (MsgBox("Сделать копию " + word(kWordOf, m_Level) + " «" + currentName() + "»?",
               "Копирование"))
        return;
    m_CopyLevel = m_Level;
    m_CopyKeys = m_Code.split(',');
    m_CopyName = currentName();
    ShowInfo("Информация", m_CopyName + " скопирован");
    m_pasteArmed = true;
    updateControls();
}

bool CTreeLorva10::pasteFits() const
{
    return m_Level == m_CopyLevel || m_Level == m_CopyLevel - 1;
}

QString CTreeLorva10::pasteHint() const
{
    // "Фидер «ф.1» вставляется в ЦП: выберите ЦП или один из его фидеров"
    QString object = named(m_CopyLevel, m_CopyName);
    object[0] = object[0].toUpper();
    return object + " вставляется в " + word(kWord, m_CopyLevel - 1) + ": выберите "
           + word(kWord, m_CopyLevel - 1) + " или один из " + word(kHisPlural, m_CopyLevel);
}

void CTreeLorva10::pasteOrMove(bool move)
{
    if (refusedWhileReadOnly(move ? "Перенос" : "Вставка"))
        return;
    if (modifyTree())
        return;
    // the copy stays until it is pasted; the user is told where it can go
    if (!pasteFits()) {
        ShowInfo(move ? "Перенос" : "Вставка", pasteHint() + ".");
        updateControls();
        return;
    }
    // the object goes under the current item (its parent level selected) or
    // under the current item's parent, after the children there; a feeder
    // of a centre of another voltage is pointed out
    const int level = m_CopyLevel;
    const bool below = m_Level == level - 1;
    const QString where = placeText(level, below);
    const QString voltage = level == 3 ? voltageWarning(m_CopyKeys, m_CopyName, {NPES, NRES, NZP})
                                       : QString();
    const bool no = move ? MsgBox(voltage + "Перенести " + named(level, m_CopyName) + where + "?",
                                  "Перенос")
                         : MsgBox(voltage + "Вставить копию " + word(kWordOf, level) + " «"
                                      + m_CopyName + "»" + where + "?",
                                  "Вставка");
    if (no)
        return;
    // the moved object gets new keys: its windows go first, each with
    // unsaved edits asking; "Отмена" moves nothing (the keys are set again:
    // a save may have changed them)
    if (move && (!closeBoundWindows(boundWindowsOf(m_CopyKeys)) || modifyTree()))
        return;
    // the copy (or the moved object) joins the parent of the current item:
    // it is the child that parent did not have before
    const QString parent = below ? m_Code : parentCode();
    const QStringList before = childCodes(parent);
    WaitScope wait(move ? "Перенос" : "Вставка");
    wait.step((move ? "Перенос " : "Вставка ") + m_CopyName);
    const bool done = (move ? ChangeObj(m_CopyKeys) : InsertObj(m_CopyKeys)) == 0;
    m_pasteArmed = false;
    wait.step("Чтение дерева объектов");
    LoadTree();
    if (done) {
        for (const QString &code : childCodes(parent)) {
            if (!before.contains(code)) {
                selectCode(code);
                break;
            }
        }
    }
}

void CTreeLorva10::slot_InsertObj()
{
    pasteOrMove(false);
}

void CTreeLorva10::slot_ChangeObj()
{
    pasteOrMove(true);
}

void CTreeLorva10::slot_delObj()
{
    if (refusedWhileReadOnly("Удаление"))
        return;
    UROV = m_Level;
    if (MsgBox("Удалить " + named(m_Level, currentName()) + " и все связанные с ним объекты?",
               "Удаление"))
        return;
    if (modifyTree())
        return;
    // the windows of the object and of everything below it go first, each
    // with unsaved edits asking; "Отмена" deletes nothing (the keys are set
    // again: a save may have changed them)
    if (!closeBoundWindows(boundWindowsOf(m_Code.split(','))) || modifyTree())
        return;
    // the place of the deleted object: its neighbour is selected afterwards
    const QString parent = parentCode();
    const int row = TreeView->currentIndex().row();
    WaitScope wait("Удаление");
    wait.step("Удаление " + currentName());
    const QStringList gone = m_Code.split(',');
    // a copied object deleted (or with its parent) is pasted nowhere: its
    // number may be given to a new object
    if (DeleteObj(m_Level, NPES, NRES, NZP, NFID) && m_CopyKeys.mid(0, gone.size()) == gone)
        m_pasteArmed = false;
    wait.step("Чтение дерева объектов");
    LoadTree();
    const QStringList left = childCodes(parent);
    if (!left.isEmpty())
        selectCode(left.value(qBound(0, row, left.size() - 1)));
    else
        selectCode(parent);
}

void CTreeLorva10::slot_SortObj()
{
    if (refusedWhileReadOnly("Сортировка"))
        return;
    UROV = m_Level;
    if (MsgBox("Отсортировать " + word(kPluralWord, m_Level) + " по названию?", "Сортировка"))
        return;
    const QString name = currentName();
    {
        WaitScope wait("Сортировка");
        wait.step("Сортировка " + word(kPluralWord, m_Level));
        SortObj(m_Level);
        wait.step("Чтение дерева объектов");
        LoadTree();
    }
    LineFind->setText(name);
    slot_Find();
}
