// Entry point of the dialog program.
#include <QApplication>

#include "ZentavoImageDecode.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    theApp.InitInstance();
    return 0;
}
