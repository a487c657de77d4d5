#include "ZentavoImageDecode.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>

#include "ZentavoImageDecodeDlg.h"

CZentavoImageDecodeApp theApp;

// Resources of a static library are registered by hand; the macro must be used at global scope.
static void RegisterResources() { Q_INIT_RESOURCE(zentavo); }

bool CZentavoImageDecodeApp::InitInstance() {
    RegisterResources();
    QGuiApplication::setApplicationName(QStringLiteral("ZentavoImageDecode"));
    // Lets the desktop match the window to the installed .desktop file and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("zentavo-image-decode"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zentavo/zentavo-image-decode.png")));

    CZentavoImageDecodeDlg dialog;
    dialog.exec();  // how it ended does not matter: every way out ends the program
    return false;
}
