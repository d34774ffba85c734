// Editing commands of the object tree: add, add lower, copy, insert, move,
// delete and sort by name.
#include "CTreeLorva10.h"

#include "ObjectOps.h"
#include "UiSeam.h"
#include "WindowBinding.h"
#include "WorkDirLock.h"

namespace {

const char *kObjectWord[] = {"ПЭС ?", "РЭС ?", "ЦП ?", "фидер ?"};
const char *kPluralWord[] = {"все ПЭС", "все РЭС", "все ЦП", "все фидера"};
const char *kNewName[] = {"Новый ПЭС", "Новый РЭС", "Новый ЦП", "Новый фидер"};

QString word(const char *const *words, int level)
{
    return QString::fromUtf8(words[qBound(0, level, 3)]);
}

} // namespace

void CTreeLorva10::slot_addObj()
{
    if (refusedWhileReadOnly("Добавление"))
        return;
    // the first enterprise of an empty model has no item to start from
    const bool first = !m_hasCurrent && isEmptyTree();
    if (first)
        m_Level = 0;
    UROV = m_Level;
    if (MsgBox("Добавить " + word(kObjectWord, m_Level), "Добавление"))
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
    if (MsgBox("Добавить " + word(kObjectWord, m_Level + 1), "Добавление"))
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
    if (MsgBox("Сделать копию " + word(kObjectWord, m_Level), "Копирование"))
        return;
    m_CopyLevel = m_Level;
    m_CopyKeys = m_Code.split(',');
    m_CopyName = currentName();
    ShowInfo("Информация", m_CopyName + " скопирован");
    m_pasteArmed = true;
    updateControls();
}

void CTreeLorva10::pasteOrMove(bool move)
{
    if (refusedWhileReadOnly(move ? "Перенос" : "Вставка"))
        return;
    if (modifyTree())
        return;
    if (m_CopyLevel != m_Level) {
        m_pasteArmed = false;
        updateControls();
        return;
    }
    const bool no = move ? MsgBox("Перенести " + m_CopyName + " перед " + currentName(), "Перенос")
                         : MsgBox("Добавить " + m_CopyName + " после " + currentName(), "Вставка");
    if (no)
        return;
    // the moved object gets new keys: its windows go first, each with
    // unsaved edits asking; "Отмена" moves nothing (the keys are set again:
    // a save may have changed them)
    if (move && (!closeBoundWindows(boundWindowsOf(m_CopyKeys)) || modifyTree()))
        return;
    WaitScope wait(move ? "Перенос" : "Вставка");
    wait.step((move ? "Перенос " : "Вставка ") + m_CopyName);
    if (move)
        ChangeObj(m_CopyKeys);
    else
        InsertObj(m_CopyKeys);
    m_pasteArmed = false;
    wait.step("Чтение дерева объектов");
    LoadTree();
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
    if (MsgBox("Удалить " + word(kObjectWord, m_Level) + " и все связанные с ним объекты ? ",
               "Удаление"))
        return;
    if (modifyTree())
        return;
    // the windows of the object and of everything below it go first, each
    // with unsaved edits asking; "Отмена" deletes nothing (the keys are set
    // again: a save may have changed them)
    if (!closeBoundWindows(boundWindowsOf(m_Code.split(','))) || modifyTree())
        return;
    WaitScope wait("Удаление");
    wait.step("Удаление " + currentName());
    const QStringList gone = m_Code.split(',');
    // a copied object deleted (or with its parent) is pasted nowhere: its
    // number may be given to a new object
    if (DeleteObj(m_Level, NPES, NRES, NZP, NFID) && m_CopyKeys.mid(0, gone.size()) == gone)
        m_pasteArmed = false;
    wait.step("Чтение дерева объектов");
    LoadTree();
}

void CTreeLorva10::slot_SortObj()
{
    if (refusedWhileReadOnly("Сортировка"))
        return;
    UROV = m_Level;
    if (MsgBox("Отсортировать " + word(kPluralWord, m_Level) + " по названию ? ", "Сортировка"))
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
