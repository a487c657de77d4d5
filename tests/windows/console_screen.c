// console_screen: runs a program in a console window of its own and writes what the window then
// shows, for checking what a person reads in a console (not what a pipe receives).
//   console_screen CODEPAGE OUT_FILE PROGRAM [ARG...]
// Opens a new console (a window, on the X display under Wine), sets its input and output code
// page to CODEPAGE (as `chcp CODEPAGE` does), runs PROGRAM with ARG... in it with the console as
// its standard streams, and waits for it to end. Then writes to OUT_FILE, in UTF-8 and without
// trailing blanks: every row of the console's screen buffer up to the cursor, a line "--- seen",
// and each text that the cursor's row showed while the program ran (looked at every 10 ms; a
// progress bar, which is gone by the end). Exits with PROGRAM's exit status (or 125 when it
// could not run).
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

// Appends `arg` to `line` quoted as the C runtime splits a command line.
static void AppendArgument(wchar_t* line, size_t capacity, const wchar_t* arg) {
    size_t n = wcslen(line);
    if (n > 0 && n + 1 < capacity) line[n++] = L' ';
    if (n + 1 < capacity) line[n++] = L'"';
    for (const wchar_t* p = arg;; ++p) {
        size_t backslashes = 0;
        while (*p == L'\\') ++backslashes, ++p;
        // Backslashes are doubled before a quote and before the closing quote.
        if (*p == L'"' || *p == L'\0') backslashes = backslashes * 2 + (*p == L'"');
        while (backslashes-- > 0 && n + 1 < capacity) line[n++] = L'\\';
        if (*p == L'\0') break;
        if (n + 1 < capacity) line[n++] = *p;
    }
    if (n + 1 < capacity) line[n++] = L'"';
    line[n] = L'\0';
}

enum { kWidth = 300 };

// Row `y` of the screen in UTF-8, without its trailing blanks; returns its length.
static int ReadRow(HANDLE screen, SHORT y, char* text) {
    wchar_t row[kWidth];
    DWORD read = 0;
    const COORD at = {0, y};
    if (!ReadConsoleOutputCharacterW(screen, row, kWidth, at, &read)) read = 0;
    while (read > 0 && (row[read - 1] == L' ' || row[read - 1] == L'\0')) --read;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, row, (int)read, text, 4 * kWidth, NULL, NULL);
    text[bytes] = '\0';
    return bytes;
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: console_screen CODEPAGE OUT_FILE PROGRAM [ARG...]\n");
        return 125;
    }
    const UINT codePage = (UINT)wcstoul(argv[1], NULL, 10);
    FILE* out = _wfopen(argv[2], L"wb");
    if (!out) {
        fprintf(stderr, "console_screen: cannot write the output file\n");
        return 125;
    }
    FreeConsole();
    if (!AllocConsole()) {
        fprintf(out, "console_screen: no console (error %lu)\n", GetLastError());
        fclose(out);
        return 125;
    }
    SetConsoleCP(codePage);
    SetConsoleOutputCP(codePage);
    HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                OPEN_EXISTING, 0, NULL);
    // Wide enough that no line of the program wraps.
    const COORD size = {kWidth, 200};
    SetConsoleScreenBufferSize(screen, size);

    static wchar_t command[32768];
    command[0] = L'\0';
    for (int i = 3; i < argc; ++i) AppendArgument(command, sizeof command / sizeof command[0], argv[i]);
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        fprintf(out, "console_screen: cannot start the program (error %lu)\n", GetLastError());
        fclose(out);
        return 125;
    }
    // The texts of the cursor's row, each once, in the order they appeared, each after a "\n".
    static char seen[1 << 16] = "\n";
    size_t seenLength = 1;
    char text[4 * kWidth + 1];
    static char line[4 * kWidth + 3];
    for (;;) {
        const BOOL ended = WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0;
        CONSOLE_SCREEN_BUFFER_INFO now;
        if (GetConsoleScreenBufferInfo(screen, &now) && ReadRow(screen, now.dwCursorPosition.Y, text) > 0) {
            snprintf(line, sizeof line, "\n%s\n", text);
            const size_t n = strlen(line) - 1;
            if (!strstr(seen, line) && seenLength + n + 1 < sizeof seen) {
                memcpy(seen + seenLength, line + 1, n);
                seenLength += n;
            }
        }
        if (ended) break;
    }
    DWORD status = 125;
    GetExitCodeProcess(process.hProcess, &status);

    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen, &info)) {
        fprintf(out, "console_screen: cannot read the screen (error %lu)\n", GetLastError());
        fclose(out);
        return 125;
    }
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        ReadRow(screen, y, text);
        fprintf(out, "%s\n", text);
    }
    fprintf(out, "--- seen\n");
    fwrite(seen + 1, 1, seenLength - 1, out);
    fclose(out);
    return (int)status;
}
