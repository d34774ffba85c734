#pragma once
// File chooser of the model and archive commands: lists the plain files of a
// folder; either reports the chosen name, reports a typed name as a path in
// the folder, or copies a source file under a typed name.
#include "ui_CFileDlg.h"

#include <QStringList>
#include <QWidget>

class CFileDlg : public QWidget, public Ui_FileDlg
{
    Q_OBJECT
public:
    explicit CFileDlg(QWidget *parent = nullptr);

    // mode 0: copy source under the typed name; 1: choose an existing file;
    // 2: type a name for a new file. folder ends with "/". The name field
    // starts with the folder's first file name (empty without files),
    // selected so that typing replaces it. title: the command's, for the
    // question before a copy replaces a file of the folder.
    void CreateList(int mode, const QString &folder, const QString &source,
                    const QString &title = QString());

    // Names of the plain, visible files of folder, ordered ignoring case.
    static QStringList fileNames(const QString &folder);

    enum class CopyResult { Done, SourceMissing, WriteFailed };
    // Copies from onto to atomically (to is replaced only once the copy is
    // complete; its old content becomes bakPath when given). Shows the
    // failures; shows nothing on success.
    static CopyResult copyFileAtomic(const QString &from, const QString &to,
                                     const QString &bakPath = QString());

    QStringList m_Files;
    int m_Mode = 1;
    QString m_Folder;
    QString m_Source;
    QString m_Title;

private:
    bool m_Suggested = false;  // the name field holds a name the chooser put there

protected:
    // The first click into the name field while it holds a name the chooser
    // put there selects that name, so that typing replaces it; a second
    // click places the cursor.
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void signalFileDialogSelected(QString Data);

public slots:
    void Fill();
    void OK();
};
