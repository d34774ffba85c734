// Model and archive file commands of the main window.
#include "CDlgArxiv.h"
#include "CFileDelDlg.h"
#include "CFileDlg.h"
#include "CTreeImport10.h"
#include "Globals.h"
#include "Lorva10.h"
#include "NetExchange.h"
#include "UiSeam.h"
#include "WindowPlace.h"
#include "WindowBinding.h"
#include "WorkDirLock.h"

#include <QApplication>
#include <QFileInfo>

namespace {

// A name reported by the chooser from its list: one entry of the folder.
bool isBareFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains('/') && name != "." && name != "..";
}

} // namespace

void Lorva10::File_Dlg(int mode, const QString &folder, const QString &source,
                       const QString &title)
{
    m_pFileDlg->CreateList(mode, folder, source, title);
    placeWindow(m_pFileDlg, this);
    m_pFileDlg->show();
    m_pFileDlg->raise();
    // the keyboard goes to the chooser (its name field, selected)
    m_pFileDlg->activateWindow();
}

void Lorva10::connectFileDlg()
{
    connect(m_pFileDlg, &CFileDlg::signalFileDialogSelected, this, &Lorva10::slot_FilSelected,
            Qt::UniqueConnection);
}

void Lorva10::slot_SaveModel()
{
    if (refusedWhileReadOnly("Сохранение модели сети"))
        return;
    if (MsgBox("Сохранить текущую модель сети?", "Сохранение модели сети"))
        return;
    m_FileMode = 0;
    connectFileDlg();
    File_Dlg(2, Lorva_PATH + "net/", QString());
}

void Lorva10::slot_LoadModel()
{
    if (refusedWhileReadOnly("Загрузка новой модели сети"))
        return;
    if (MsgBox("Текущая модель сети будет заменена новой. Продолжить?", "Загрузка новой модели сети"))
        return;
    m_FileMode = 1;
    connectFileDlg();
    File_Dlg(1, Lorva_PATH + "net/", QString());
}

void Lorva10::slot_SaveModelA()
{
    if (refusedWhileReadOnly("Сохранение архива потерь"))
        return;
    if (MsgBox("Сохранить текущий архив?", "Сохранение архива потерь"))
        return;
    m_FileMode = 2;
    // the chooser copies the archive itself (asking before it replaces a
    // kept copy) and reports nothing
    File_Dlg(0, Lorva_PATH + "arxives/", Lorva_PATH + "arxiv10.xml", "Сохранение архива потерь");
}

void Lorva10::slot_LoadModelA()
{
    if (refusedWhileReadOnly("Загрузка нового архива потерь"))
        return;
    if (MsgBox("Текущий архив потерь будет заменен новым. Продолжить?",
               "Загрузка нового архива потерь"))
        return;
    m_FileMode = 3;
    connectFileDlg();
    File_Dlg(1, Lorva_PATH + "arxives/", Lorva_PATH + "arxiv10.xml");
}

void Lorva10::slot_Import10()
{
    if (refusedWhileReadOnly("Добавление данных"))
        return;
    if (MsgBox("Выберите файл с данными для добавления в папке net. Продолжить?",
               "Добавление данных"))
        return;
    m_FileMode = 4;
    connectFileDlg();
    File_Dlg(1, Lorva_PATH + "net/", QString());
}

void Lorva10::slot_DelModel()
{
    if (refusedWhileReadOnly("Удаление файлов"))
        return;
    File_DelDlg(Lorva_PATH + "net/");
}

void Lorva10::File_DelDlg(const QString &folder)
{
    delete m_pFileDelDlg;
    m_pFileDelDlg = nullptr;
    m_pFileDelDlg = new CFileDelDlg(folder, this);
}

void Lorva10::closeEveryWindow()
{
    // report viewers, regime displays: nothing of the old model stays on
    // screen, and the program ends with its last window
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible())
            w->close();
}

void Lorva10::slot_FilSelected(QString name)
{
    switch (m_FileMode) {
    case 0:
        // the full path the chooser built inside net/; an earlier model of
        // that name is replaced only on request
        if (QFileInfo::exists(name)
            && MsgBox("Модель сети " + QFileInfo(name).fileName()
                          + " уже есть в папке net. Заменить её?",
                      "Сохранение модели сети"))
            return;
        CreateNet(name);
        break;
    case 1: {
        m_pFileDlg->hide();
        const QString path = Lorva_PATH + "net/" + name;
        if (!isBareFileName(name)) {
            ShowWarning("Предупреждение", "Отсутствует файл -" + path);
            return;
        }
        // every window of the current model goes first (each with unsaved
        // edits asks; "Отмена" cancels the load): none may save into the new one
        if (!closeBoundWindows(boundWindows()))
            return;
        // the settings name the new model: they are written in the commit of
        // its tables, so that the two never disagree
        const QByteArray settings = settingsXml(name);
        if (settings.isEmpty()) {
            ShowWarning("Предупреждение",
                        writeFailureText(m_TaskParamPath, "записанный документ не читается"));
            return;
        }
        // a model that was not loaded leaves everything as it was
        if (LoadNet(path, {{m_TaskParamPath, settings, QString(), {}, {}}}))
            return;
        startNewModelGeneration();
        ShowInfo("Информация", "Загружена новая сеть. Войдите в программу заново", this);
        m_ModelName = name;
        showSettingsSaved();
        m_ModelReplaced = true;
        close();
        closeEveryWindow();
        break;
    }
    case 3: {
        m_pFileDlg->hide();
        const QString path = Lorva_PATH + "arxives/" + name;
        if (!isBareFileName(name)) {
            ShowWarning("Предупреждение", "Отсутствует файл -" + path);
            return;
        }
        // the current archive is replaced only by a complete copy
        if (CFileDlg::copyFileAtomic(path, Lorva_PATH + "arxiv10.xml", Lorva_PATH + "arxiv10.bak")
            == CFileDlg::CopyResult::Done) {
            // the archive windows show the new archive: none acts on the old one
            reloadArchiveWindows();
            ShowInfo("Информация", "Загружен новый архив", this);
        }
        break;
    }
    case 4:
        m_pFileDlg->hide();
        if (m_pImport) {
            m_pImport->show();
            m_pImport->raise();
            break;
        }
        m_pImport = new CTreeImport10(this);
        {
            WaitScope wait("Добавление данных");
            m_pImport->LoadTables(Lorva_PATH + "net/" + name);
        }
        m_pImport->show();
        break;
    default:
        break;
    }
}
