#include "qt/ZentavoImageDecode.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QString>

#include <cstdio>

#include "qt/ZentavoImageDecodeDlg.h"
#include "batch/command_line_path.h"
#include "batch/start_arguments.h"

CZentavoImageDecodeApp theApp;

namespace {

const char kUsage[] =
    "Usage: ZentavoImageDecode [--max-side TEXT] [PATH...]\n"
    "\n"
    "Opens the window. With PATH... (folders or JPEG files) it at once runs them as one drop,\n"
    "in this order, read as zentavo-shrink reads them (absolute, \".\" and \"..\" resolved); one\n"
    "that names nothing is named in the window's status line.\n"
    "\n"
    "  --max-side TEXT  size for the size box before anything runs (default \"1000\"): digits, or\n"
    "                   several sizes separated by commas (\"800,1200\"); anything else is refused\n"
    "  --help           show this text\n"
    "  --               end of the options: every argument after it is a PATH, even one that\n"
    "                   starts with \"-\" (ZentavoImageDecode --max-side 800 -- *)\n"
    "An option may be given once (twice only with the same value).\n";

int UsageError(const std::string& message) {
    std::fprintf(stderr, "ZentavoImageDecode: %s\nTry 'ZentavoImageDecode --help'.\n", message.c_str());
    return 2;
}

}  // namespace

// Resources of a static library are registered by hand; the macro must be used at global scope.
static void RegisterResources() { Q_INIT_RESOURCE(zentavo); }

namespace {
const zentavo::ArgumentSyntax kSyntax{
    .valued = {"--max-side"}, .flags = {"--help", "-h"}, .sizeLists = {"--max-side"}};
}  // namespace

bool CZentavoImageDecodeApp::PrintHelpIfAsked(int argc, char** argv) {
    for (const auto& [name, value] : zentavo::ReadArguments(argc, argv, kSyntax).options) {
        if (name == "--help" || name == "-h") {
            std::fputs(kUsage, stdout);
            return true;
        }
    }
    return false;
}

int CZentavoImageDecodeApp::ParseCommandLine(int argc, char** argv, const std::string& cwd) {
    const zentavo::Arguments read = zentavo::ReadArguments(argc, argv, kSyntax);
    if (!read.error.empty()) return UsageError(read.error);
    StartRequest request;
    for (const auto& [name, value] : read.options)
        request.maxSide = value;  // --help was answered before
    for (const std::string& path : read.paths) {
        if (zentavo::NeedsCurrentFolder(path) && cwd.empty())
            return UsageError("cannot read the current folder, so the relative PATH '" + path + "' names nothing");
    }
    request.paths = zentavo::PathsAsDropped(read.paths, cwd);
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
