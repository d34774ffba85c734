#pragma once
#include <QWidget>

class QTextBrowser;

// Report and log viewer.
class CViewHtml : public QWidget
{
    Q_OBJECT
public:
    CViewHtml(QString name, QString kind, QWidget *parent = nullptr);

private:
    QTextBrowser *m_browser = nullptr;
};
