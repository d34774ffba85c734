/*
 * Lists the files of one folder and deletes the chosen one when the user confirms. The constructor
 * fills the list through CreateList and shows the window; OK then asks, checks the selected name
 * and the folder's lock, unlinks the file and closes. The list is not read again, so a file may
 * have changed or gone by the time OK runs.
 */
#include "CFileDelDlg.h"

#include "CFileDlg.h"
#include "FileUtil.h"
#include "UiSeam.h"
#include "WorkDirLock.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

CFileDelDlg::CFileDelDlg(const QString &folder, QWidget *parent) : QWidget(parent)
{
    setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::WindowModal);
    m_Folder = folder;
    // Paths are built by plain concatenation: without the slash, folder "/a/b" and file "x" would
    // give "/a/bx".
    if (!m_Folder.endsWith('/'))
        m_Folder += '/';
    connect(OKButt, &QPushButton::clicked, this, &CFileDelDlg::OK);
    CreateList();
    move(120, 120);
    show();
}

void CFileDelDlg::CreateList()
{
    m_Files = CFileDlg::fileNames(m_Folder);
    FileList->addItems(m_Files);
}

void CFileDelDlg::OK()
{
    // A nonzero answer means the user declined; the dialog stays open.
    if (MsgBox("Удаление", "Удалить данные?"))
        return;
    const int row = FileList->currentRow();
    if (row < 0 || row >= m_Files.size()) {
        ShowWarning("", "Файл не выбран");
    } else {
        // only a listed file of the folder itself, never a folder
        const QString name = m_Files[row];
        const QString path = m_Folder + name;
        // isFile follows links, so a link to a folder passes only through isSymLink; unlink then
        // removes the link itself, not its target.
        const QFileInfo info(path);
        if (!name.contains('/') && name != "." && name != ".."
            && (info.isFile() || info.isSymLink())) {
            // the lock of the folder, checked as the file goes: another copy
            // may have taken the folder while the dialog was open
            const QString refused = readOnlyRefusal(path);
            if (!refused.isEmpty()) {
                ShowError("Удаление файлов",
                          "Файл " + path + " не удален: " + refused + ".");
            } else if (::unlink(QFile::encodeName(path).constData()) != 0) {
                ShowWarning("Предупреждение", "Невозможно удалить файл " + path + ": "
                                                  + errorReason(errno, path)
                                                  + ". Файл остался прежним.");
            }
        }
    }
    close();
}
