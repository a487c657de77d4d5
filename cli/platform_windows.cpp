#include "cli/platform.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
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

// The console a standard stream writes to, or nullptr when it goes to a file, a pipe or the
// null device (which the C runtime takes for a terminal too).
HANDLE ConsoleOf(Stream stream) {
    const HANDLE handle = GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// Whether `console` acts on "\033[K". It must be asked to read escape sequences, which consoles
// before Windows 10 refuse. A console may also take the request and still print the sequence
// as it is (Wine's shows a box and "[K"), so the sequence is tried first on a screen buffer of its
// own that nobody sees: acted on, it leaves the cursor where it was.
bool ErasesWithEscape(HANDLE console) {
    DWORD mode = 0;
    if (!GetConsoleMode(console, &mode) || !SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
        !GetConsoleMode(console, &mode) || (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0)
        return false;
    const HANDLE trial = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                   nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (trial == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const bool erases = SetConsoleMode(trial, ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) &&
                        WriteConsoleW(trial, L"\x1b[K", 3, &written, nullptr) &&
                        GetConsoleScreenBufferInfo(trial, &info) && info.dwCursorPosition.X == 0 &&
                        info.dwCursorPosition.Y == 0;
    CloseHandle(trial);
    return erases;
}

}  // namespace

int Write(Stream stream, std::string_view text) {
    std::FILE* const file = stream == Stream::Out ? stdout : stderr;
    const HANDLE console = ConsoleOf(stream);
    if (console == nullptr) {
        // Redirected: the UTF-8 bytes, for the program or file that reads them.
        errno = 0;
        if (std::fwrite(text.data(), 1, text.size(), file) == text.size()) return 0;
        return errno != 0 ? errno : EIO;
    }
    // A console shows bytes in its own code page (936 on a Chinese Windows, whatever the
    // program asks for): it gets the characters instead.
    std::fflush(file);
    const std::wstring wide = zentavo::WideFromUtf8(text);
    std::size_t done = 0;
    while (done < wide.size()) {
        // Pieces of a bounded size, never splitting a surrogate pair.
        std::size_t piece = std::min<std::size_t>(wide.size() - done, 8192);
        if (piece > 1 && IS_HIGH_SURROGATE(wide[done + piece - 1])) --piece;
        DWORD written = 0;
        if (!WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(piece), &written, nullptr) || written == 0)
            return EIO;
        done += written;
    }
    return 0;
}

BarStyle ProgressBarStyle() {
    const HANDLE console = ConsoleOf(Stream::Err);
    if (console == nullptr) return BarStyle::None;
    return ErasesWithEscape(console) ? BarStyle::Erase : BarStyle::Overwrite;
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
    // The exit status of a console program ended by Ctrl-C.
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace cli

// The arguments as UTF-16, so that any name arrives whole (the ANSI code page holds few of them).
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(zentavo::Utf8FromWide(argv[i]));
    std::vector<char*> pointers;
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    const int status = cli::RunCommandLine(argc, pointers.data());
    std::fflush(nullptr);
    return status;
}
