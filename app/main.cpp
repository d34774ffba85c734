#include "AppStyle.h"
#include "GuiUiHandler.h"
#include "Lorva10.h"
#include "LorvaApplication.h"
#include "SliceRelease.h"
#include "WorkDirLock.h"

int main(int argc, char *argv[])
{
    keepFreedMemoryWhileWorking();
    LorvaApplication app(argc, argv);
    installAppStyle();
    setRussianLocale();
    loadQtTranslations();
    GuiUiHandler handler;
    setUiHandler(&handler);
#ifdef QT_NO_DEBUG
    // a box asked for off the windows' thread is a fault of ours; the
    // engineer's work goes on (the tests and a debug build stop at it)
    setOffThreadCallsIgnored(true);
#endif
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
