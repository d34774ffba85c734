#include "AppStyle.h"
#include "GuiUiHandler.h"
#include "Lorva10.h"
#include "WorkDirLock.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    installAppStyle();
    setRussianLocale();
    loadQtTranslations();
    GuiUiHandler handler;
    setUiHandler(&handler);
    Lorva10 window;
    if (window.startRefused()) {
        setUiHandler(nullptr);
        return 1;
    }
    window.show();
    const int result = app.exec();
    // the next copy finds the working directory free
    releaseWorkingDirectory();
    setUiHandler(nullptr);
    return result;
}
