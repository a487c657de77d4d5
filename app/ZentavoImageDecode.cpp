#include "ZentavoImageDecode.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QString>

#include <cstdio>

#include "ZentavoImageDecodeDlg.h"
#include "command_line_path.h"

CZentavoImageDecodeApp theApp;

namespace {

const char kUsage[] =
    "Usage: ZentavoImageDecode [--max-side TEXT] [PATH...]\n"
    "\n"
    "Opens the window. With PATH... (folders or JPEG files) it at once runs them as one drop,\n"
    "in this order, read as zentavo-shrink reads them (absolute, \".\" and \"..\" resolved); one\n"
    "that names nothing is named in the window's status line.\n"
    "\n"
    "  --max-side TEXT  text for the size box before anything runs (default \"1000\")\n"
    "  --help           show this text\n";

int UsageError(const std::string& message) {
    std::fprintf(stderr, "ZentavoImageDecode: %s\nTry 'ZentavoImageDecode --help'.\n", message.c_str());
    return 2;
}

}  // namespace

// Resources of a static library are registered by hand; the macro must be used at global scope.
static void RegisterResources() { Q_INIT_RESOURCE(zentavo); }

bool CZentavoImageDecodeApp::PrintHelpIfAsked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--")
            return false;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return true;
        }
    }
    return false;
}

int CZentavoImageDecodeApp::ParseCommandLine(int argc, char** argv, const std::string& cwd) {
    StartRequest request;
    std::vector<std::string> paths;
    bool onlyPaths = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.empty()) return UsageError("an empty PATH names nothing");
        if (onlyPaths || arg[0] != '-' || arg == "-") {
            paths.push_back(arg);
        } else if (arg == "--") {
            onlyPaths = true;
        } else if (arg.rfind("--max-side=", 0) == 0) {
            request.maxSide = arg.substr(arg.find('=') + 1);
        } else if (arg == "--max-side") {
            if (i + 1 >= argc) return UsageError("option '--max-side' needs a value");
            request.maxSide = argv[++i];
        } else {
            return UsageError("unknown option '" + arg + "'");
        }
    }
    for (const std::string& path : paths) {
        if (path[0] != '/' && cwd.empty())
            return UsageError("cannot read the current folder, so '" + path + "' names nothing");
    }
    request.paths = zentavo::PathsAsDropped(paths, cwd);
    m_start = std::move(request);
    return -1;
}

bool CZentavoImageDecodeApp::InitInstance() {
    RegisterResources();
    QGuiApplication::setApplicationName(QStringLiteral("ZentavoImageDecode"));
    // Lets the desktop match the window to the installed .desktop file and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("zentavo-image-decode"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zentavo/zentavo-image-decode.png")));

    CZentavoImageDecodeDlg dialog;
    if (m_start.maxSide)
        dialog.SetMaxSideText(QString::fromLocal8Bit(*m_start.maxSide));
    // Why before exec: the batch runs on its own thread and reports through queued calls, which
    // the dialog's modal loop delivers as soon as it runs.
    if (!m_start.paths.empty())
        dialog.OnStartPaths(m_start.paths);
    dialog.exec();  // how it ended does not matter: every way out ends the program
    return false;
}
