#include "CViewHtml.h"

#include "Globals.h"

#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

CViewHtml::CViewHtml(QString name, QString kind, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    m_browser = new QTextBrowser(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_browser);
    const bool html = kind == "html";
    QFile f(html ? Lorva_PATH + "html/" + name + ".html" : Lorva_PATH + name);
    if (f.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(f.readAll());
        if (html)
            m_browser->setHtml(text);
        else
            m_browser->setPlainText(text);
    }
    setWindowTitle(name);
    resize(900, 700);
    show();
}
