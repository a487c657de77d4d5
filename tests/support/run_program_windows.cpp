#include "support/run_program.h"

#include <windows.h>

#include "platform/windows_text.h"

namespace zentavo::test {

namespace {

// `text` as UTF-16; false when it is not valid UTF-8.
bool StrictWide(const std::string& text, std::wstring* wide) {
    wide->clear();
    if (text.empty()) return true;
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
    if (size <= 0) return false;
    wide->resize(static_cast<std::size_t>(size));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                               wide->data(), size) == size;
}

// Appends `arg` to `line` so that the C runtime's parsing of the command line gives it back as
// one argument: quoted when empty or holding white space or a quote; inside the quotes a run of
// backslashes is doubled where a quote follows it (the closing one included), and a quote is
// escaped with one more backslash; other backslashes stay as they are.
void AppendQuoted(const std::wstring& arg, std::wstring* line) {
    if (!line->empty()) line->push_back(L' ');
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line->append(arg);
        return;
    }
    line->push_back(L'"');
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line->append(2 * backslashes + 1, L'\\');
        } else {
            line->append(backslashes, L'\\');
        }
        backslashes = 0;
        line->push_back(c);
    }
    line->append(2 * backslashes, L'\\');
    line->push_back(L'"');
}

// An empty temporary file open for reading and writing, removed once every handle to it is
// closed; `inheritable` so the child can write to it.
HANDLE CaptureFile(SECURITY_ATTRIBUTES* inheritable) {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"zrp", 0, name) == 0)
        return INVALID_HANDLE_VALUE;
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

// Everything in the file `file` from its start.
std::string ReadBack(HANDLE file) {
    std::string text;
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return text;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    return text;
}

void CloseAll(std::initializer_list<HANDLE> handles) {
    for (const HANDLE h : handles)
        if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
    ProgramRun run;
    std::wstring application, folder, line, wide;
    if (!StrictWide(program, &application) || !StrictWide(cwd, &folder)) {
        run.failure = "the program's path or the folder is not UTF-8";
        return run;
    }
    AppendQuoted(application, &line);
    for (const std::string& arg : args) {
        if (!StrictWide(arg, &wide)) {
            run.failure = "an argument is not UTF-8, which a Windows program cannot be given";
            return run;
        }
        AppendQuoted(wide, &line);
    }

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                  OPEN_EXISTING, 0, nullptr);
    const HANDLE out = CaptureFile(&inheritable);
    const HANDLE err = CaptureFile(&inheritable);
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
        run.failure = "cannot capture the output: " + WindowsErrorText(GetLastError());
        CloseAll({in, out, err});
        return run;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // The program is named apart from the command line, so nothing is looked up or split by a
    // shell; CREATE_NO_WINDOW: a console of its own, never shown.
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        folder.c_str(), &startup, &process)) {
        run.failure = "cannot start " + program + " in " + cwd + ": " + WindowsErrorText(GetLastError());
        CloseAll({in, out, err});
        return run;
    }
    CloseHandle(process.hThread);
    DWORD code = 0;
    if (WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process.hProcess, &code)) {
        run.exitCode = static_cast<int>(code);
    } else {
        run.failure = "cannot wait for " + program + ": " + WindowsErrorText(GetLastError());
    }
    CloseHandle(process.hProcess);
    run.out = ReadBack(out);
    run.err = ReadBack(err);
    CloseAll({in, out, err});
    return run;
}

std::string TextModeLines(std::string text) {
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r' || i + 1 >= text.size() || text[i + 1] != '\n') lines.push_back(text[i]);
    return lines;
}

void SetEnvironment(const std::string& name, const char* value) {
    // The C runtime's copy for getenv in this process, and the system's, which a child inherits.
    _putenv_s(name.c_str(), value != nullptr ? value : "");
    ::SetEnvironmentVariableW(WideFromUtf8(name).c_str(), value != nullptr ? WideFromUtf8(value).c_str() : nullptr);
}

}  // namespace zentavo::test
