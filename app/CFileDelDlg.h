#pragma once
// Deletes one file of a folder after a question; lists the folder once.
#include "ui_CFileDelDlg.h"

#include <QStringList>
#include <QWidget>

class CFileDelDlg : public QWidget, public Ui_CFileDelDlg
{
    Q_OBJECT
public:
    // Lists folder (ending with "/") and shows itself.
    explicit CFileDelDlg(const QString &folder, QWidget *parent = nullptr);

    void CreateList();

    QStringList m_Files;
    QString m_Folder;

public slots:
    void OK();
};
