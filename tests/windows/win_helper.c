// win_helper: Windows stand-ins for the Windows cases and the window test under Wine.
//   win_helper hold FILE STOPFILE   opens FILE sharing nothing (as a viewer that locks the
//                                   picture), prints "held", keeps it open until STOPFILE exists
//                                   (at most 60 s)
//   win_helper text CAPTION ID      prints the text of control ID of the dialog titled CAPTION
//                                   (UTF-8), as a user reads it
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static BOOL Exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

static int Hold(const wchar_t* file, const wchar_t* stop) {
    HANDLE h = CreateFileW(file, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "win_helper: cannot open the file (error %lu)\n", GetLastError());
        return 1;
    }
    printf("held\n");
    fflush(stdout);
    for (int i = 0; i < 1200 && !Exists(stop); ++i) Sleep(50);
    CloseHandle(h);
    return 0;
}

// The dialog titled `caption` (waits up to 10 s for it).
static HWND FindDialog(const wchar_t* caption) {
    for (int i = 0; i < 200; ++i) {
        HWND window = FindWindowW(L"#32770", caption);
        if (window) return window;
        Sleep(50);
    }
    fprintf(stderr, "win_helper: no dialog with that caption\n");
    return NULL;
}

static int Text(const wchar_t* caption, int id) {
    HWND dialog = FindDialog(caption);
    if (!dialog) return 1;
    HWND control = GetDlgItem(dialog, id);
    if (!control) {
        fprintf(stderr, "win_helper: the dialog has no control %d\n", id);
        return 1;
    }
    // WM_GETTEXT, not GetWindowTextW: only the message reaches another process's control.
    static wchar_t text[32768];
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXT, 32768, (LPARAM)text, SMTO_NORMAL, 5000, &length)) return 1;
    static char utf8[4 * 32768];
    _setmode(_fileno(stdout), _O_BINARY);  // "\n" stays "\n"
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, (int)length, utf8, sizeof utf8, NULL, NULL);
    fwrite(utf8, 1, (size_t)bytes, stdout);
    putchar('\n');
    return 0;
}

int wmain(int argc, wchar_t** argv) {
    if (argc == 4 && wcscmp(argv[1], L"hold") == 0) return Hold(argv[2], argv[3]);
    if (argc == 4 && wcscmp(argv[1], L"text") == 0) return Text(argv[2], _wtoi(argv[3]));
    fprintf(stderr, "usage: win_helper hold FILE STOPFILE | text CAPTION ID\n");
    return 2;
}
