#include "cli/platform.h"

#include <windows.h>

#include <io.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/windows_text.h"

namespace cli {

namespace {

// Ctrl-C, Ctrl-Break and closing the console reach the handler below on a thread the system
// starts for it.
struct ConsoleStop {
    std::stop_source source;
    std::mutex mutex;
    int request = 0;
    bool settled = false;
};

// Never destroyed: the handler may still run while the process ends.
ConsoleStop* const stop = new ConsoleStop;
UINT consoleOutputCodePage = 0;  // to give back to the console when the program ends

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    {
        std::lock_guard<std::mutex> lock(stop->mutex);
        if (stop->settled || stop->request != 0) {
            // A second request, or one after the batch: no hidden half-file stays behind.
            zentavo::SystemFileSystem().AbandonWrites();
            EndByStop(static_cast<int>(event) + 1);
        }
        stop->request = static_cast<int>(event) + 1;
        stop->source.request_stop();
    }
    // The system ends the process as soon as the handler of a closing console returns: wait here
    // while the pictures in flight finish; the main thread then ends the process itself (the
    // system ends it anyway after a few seconds).
    if (event == CTRL_CLOSE_EVENT) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

bool ProgressBarPossible() {
    if (_isatty(_fileno(stderr)) == 0) return false;
    // The bar redraws its line with an escape sequence, which the console must be asked to read.
    const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(console, &mode) && SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

std::stop_token InstallStopSource() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    return stop->source.get_token();
}

int SettleStop() {
    std::lock_guard<std::mutex> lock(stop->mutex);
    stop->settled = true;
    return stop->request;
}

void EndByStop(int) {
    if (consoleOutputCodePage != 0) SetConsoleOutputCP(consoleOutputCodePage);
    // The exit status of a console program ended by Ctrl-C.
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace cli

// The arguments as UTF-16, so that any name arrives whole (the ANSI code page holds few of them);
// the console shows the UTF-8 the program prints.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(zentavo::Utf8FromWide(argv[i]));
    std::vector<char*> pointers;
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    cli::consoleOutputCodePage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    const int status = cli::RunCommandLine(argc, pointers.data());
    std::fflush(nullptr);
    if (cli::consoleOutputCodePage != 0) SetConsoleOutputCP(cli::consoleOutputCodePage);
    return status;
}
