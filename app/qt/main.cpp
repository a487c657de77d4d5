// Entry point of the dialog program.
#include <QApplication>

#include <string>

#include "qt/ZentavoImageDecode.h"
#include "batch/command_line_path.h"

int main(int argc, char* argv[]) {
    if (CZentavoImageDecodeApp::PrintHelpIfAsked(argc, argv))
        return 0;
    QApplication application(argc, argv);  // takes Qt's own options out of argv
    std::string cwd;
    if (!zentavo::CurrentFolder(&cwd).ok())
        cwd.clear();  // only relative PATHs need it; they are refused then
    if (const int status = theApp.ParseCommandLine(argc, argv, cwd); status >= 0)
        return status;
    theApp.InitInstance();
    return 0;
}
