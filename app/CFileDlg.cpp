/*
 * Shows the files of a folder and, depending on the mode, reports a choice by signal or copies a
 * file. CreateList prepares the chooser for one command by storing the mode, folder and source
 * that OK later acts on, so it has to run before the user confirms. Fill carries a clicked row
 * into the name field, and OK takes its target from that field in modes 0 and 2. The widget hides
 * rather than closes, so one instance can serve several commands.
 */
#include "CFileDlg.h"

#include "FileUtil.h"
#include "UiSeam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

CFileDlg::CFileDlg(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::WindowModal);
    move(400, 200);
    connect(OKButt, &QPushButton::clicked, this, &CFileDlg::OK);
    connect(CancelButt, &QPushButton::clicked, this, &QWidget::hide);
    connect(FileList, &QListWidget::itemClicked, this, &CFileDlg::Fill);
    lineEdit->installEventFilter(this);
    // textEdited fires only for the user's own edits, not for setText, so names put in by
    // CreateList and Fill keep the flag set.
    connect(lineEdit, &QLineEdit::textEdited, this, [this] { m_Suggested = false; });
}

bool CFileDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit && event->type() == QEvent::MouseButtonRelease && m_Suggested) {
        m_Suggested = false;
        // the press has placed the cursor by now
        lineEdit->selectAll();
    }
    return QWidget::eventFilter(watched, event);
}

QStringList CFileDlg::fileNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
}

void CFileDlg::CreateList(int mode, const QString &folder, const QString &source,
                          const QString &title)
{
    m_Mode = mode;
    m_Folder = folder;
    m_Source = source;
    m_Title = title;
    // addItems appends, so entries of an earlier command must go first; OK and Fill use the row
    // number as an index into m_Files.
    FileList->clear();
    if (mode == 1) {
        label->setText("Выберите нужный файл и нажмите ОК");
        setWindowTitle("Загрузка файла");
        lineEdit->hide();
    } else {
        label->setText("Введите имя файла в строке и нажмите ОК");
        setWindowTitle("Сохранение файла");
        lineEdit->show();
    }
    m_Files = fileNames(m_Folder);
    FileList->addItems(m_Files);
    // each command starts with the first name of its own folder (empty when
    // it has none), never a name typed for another; typing replaces it
    lineEdit->setText(m_Files.value(0));
    lineEdit->selectAll();
    m_Suggested = true;
    if (mode != 1)
        lineEdit->setFocus();
}

void CFileDlg::Fill()
{
    const int row = FileList->currentRow();
    if (row >= 0 && row < m_Files.size()) {
        lineEdit->setText(m_Files[row]);
        m_Suggested = true;
    }
}

CFileDlg::CopyResult CFileDlg::copyFileAtomic(const QString &from, const QString &to,
                                              const QString &bakPath)
{
    QFile in;
    QString unreadable;
    // The source is read whole before the target is touched, so a failed read leaves the target as
    // it was.
    if (!openRegularFile(in, from, &unreadable)) {
        ShowWarning("Предупреждение", errno == ENOENT ? "Отсутствует файл -" + from
                                                      : "Файл " + from + " не прочитан: "
                                                            + unreadable);
        return CopyResult::SourceMissing;
    }
    const QByteArray data = in.readAll();
    // readAll returns whatever it got before an error, so only the error state tells a short read
    // from a complete one. It is taken before close, which resets it.
    const bool readOk = in.error() == QFileDevice::NoError;
    in.close();
    if (!readOk) {
        ShowWarning("Предупреждение", "Файл " + from + " не прочитан: ошибка чтения с диска");
        return CopyResult::SourceMissing;
    }
    if (!writeFileAtomic(to, data, bakPath)) {
        ShowWarning("Предупреждение", writeFailureText(to));
        return CopyResult::WriteFailed;
    }
    return CopyResult::Done;
}

void CFileDlg::OK()
{
    QString name;
    const int row = FileList->currentRow();
    // currentRow is -1 when nothing is selected; a typed name can still be used then.
    if (row < 0 || row >= m_Files.size()) {
        if (lineEdit->text().isEmpty()) {
            hide();
            ShowWarning("", "Файл не выбран");
            return;
        }
        // the chooser goes before the command runs; a copy, which may ask
        // before it replaces a file, keeps it until it is done
        if (m_Mode != 0)
            hide();
    } else {
        // Only mode 1 reports this name. The other modes read the name field even when a row is
        // selected, so a name edited after the click wins.
        name = m_Files[row];
    }

    if (m_Mode == 1) {
        emit signalFileDialogSelected(name);
    } else {
        // a typed name stays inside the folder
        const QString typed = lineEdit->text().trimmed();
        // A field holding only spaces passes the earlier isEmpty check but is empty once trimmed,
        // so it is refused here.
        if (typed.isEmpty()) {
            hide();
            ShowWarning("", "Файл не выбран");
            return;
        }
        const QString target = pathInFolder(m_Folder, typed);
        if (m_Mode == 2) {
            emit signalFileDialogSelected(target);
        } else if (m_Mode == 0) {
            const QFileInfo file(target);
            // Absolute paths are compared, so a relative and an absolute spelling of one file
            // match. This comes before the replace question, which would be pointless for the
            // source itself.
            if (file.absoluteFilePath() == QFileInfo(m_Source).absoluteFilePath()) {
                ShowError("Ошибка", "Нельзя скопировать файл в себя");
            } else if (file.isFile()
                       && MsgBox("Файл " + file.fileName() + " уже есть в папке "
                                     + QDir(m_Folder).dirName() + ". Заменить его?",
                                 m_Title.isEmpty() ? windowTitle() : m_Title)) {
                // a kept copy the user may have edited: replaced only on
                // request; the chooser stays for another name
                lineEdit->selectAll();
                lineEdit->setFocus();
                // Returning here skips the final hide. The other outcomes of mode 0, a failed copy
                // included, close the chooser.
                return;
            } else if (copyFileAtomic(m_Source, target) == CopyResult::Done) {
                ShowInfo("Информация", "Данные сохранены");
            }
        }
    }
    hide();
}
