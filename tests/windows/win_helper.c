// win_helper: a Windows stand-in for a program that holds a picture open (a viewer), for the
// Windows cases under Wine.
//   win_helper hold FILE STOPFILE   opens FILE sharing nothing (as a viewer that locks the
//                                   picture), prints "held", keeps it open until STOPFILE exists
//                                   (at most 60 s)
#include <windows.h>

#include <stdio.h>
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

int wmain(int argc, wchar_t** argv) {
    if (argc == 4 && wcscmp(argv[1], L"hold") == 0) return Hold(argv[2], argv[3]);
    fprintf(stderr, "usage: win_helper hold FILE STOPFILE\n");
    return 2;
}
