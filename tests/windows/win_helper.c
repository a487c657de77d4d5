// win_helper: Windows stand-ins for the Windows cases and the window test under Wine.
//   win_helper hold FILE STOPFILE   opens FILE sharing nothing (as a viewer that locks the
//                                   picture), prints "held", keeps it open until STOPFILE exists
//                                   (at most 60 s)
//   win_helper text CAPTION ID      prints the text of control ID of the dialog titled CAPTION
//                                   (UTF-8), as a user reads it
//   win_helper look CAPTION         prints "client W H base X Y" for the dialog titled CAPTION:
//                                   its client size in pixels and the dialog base units of its
//                                   font ("MS Shell Dlg", 9 points); then one line per Chinese
//                                   character of its controls' texts that this font draws as
//                                   nothing or the same as another one (a box for every missing
//                                   glyph), and exits 1 if there is any
//   win_helper fit CAPTION          prints one line per text of the dialog titled CAPTION (its
//                                   labels, link, buttons, check boxes and status line): the
//                                   pixels its widest line and its lines take in the dialog's
//                                   font, against its control's client area (a check box's less
//                                   its box); "cut" where it does not fit there, or where it runs
//                                   into another text, a combo box or an edit box; exits 1 if
//                                   any is cut
//   win_helper check CAPTION ID     prints 1 when check box ID of that dialog is ticked, else 0
//   win_helper click CAPTION ID     clicks button ID of that dialog (posted: a dialog the click
//                                   opens does not keep the helper waiting)
//   win_helper set CAPTION ID TEXT  puts TEXT into control ID, as typing it would (the control
//                                   tells its dialog of the change)
//   win_helper select CAPTION ID N  chooses entry N (from 0) of combo box ID, as a user does
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, (int)length, utf8, sizeof utf8, NULL, NULL);
    fwrite(utf8, 1, (size_t)bytes, stdout);
    putchar('\n');
    return 0;
}

// The font of the dialog template.
static HFONT DialogFont(HDC dc) {
    return CreateFontW(-MulDiv(9, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, L"MS Shell Dlg");
}

enum { kCell = 32, kMaxChars = 512 };

struct Drawn {
    wchar_t c;
    DWORD pixels[kCell * kCell];
};

static struct Drawn g_drawn[kMaxChars];
static int g_count;

static BOOL CALLBACK CollectChinese(HWND control, LPARAM unused) {
    (void)unused;
    static wchar_t text[4096];
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXT, 4096, (LPARAM)text, SMTO_NORMAL, 5000, &length)) return TRUE;
    for (DWORD_PTR i = 0; i < length && g_count < kMaxChars; ++i) {
        if (text[i] < 0x4E00 || text[i] > 0x9FFF) continue;  // the Chinese ideographs
        BOOL seen = FALSE;
        for (int j = 0; j < g_count; ++j) seen |= g_drawn[j].c == text[i];
        if (!seen) g_drawn[g_count++].c = text[i];
    }
    return TRUE;
}

static int Look(const wchar_t* caption) {
    HWND dialog = FindDialog(caption);
    if (!dialog) return 1;
    HDC dc = CreateCompatibleDC(NULL);
    HFONT font = DialogFont(dc);
    SelectObject(dc, font);
    // The base units as the dialog manager takes them from its font.
    SIZE letters;
    GetTextExtentPoint32W(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
    TEXTMETRICW metrics;
    GetTextMetricsW(dc, &metrics);
    RECT client;
    GetClientRect(dialog, &client);
    printf("client %ld %ld base %ld %ld\n", client.right, client.bottom, (letters.cx / 26 + 1) / 2, metrics.tmHeight);

    EnumChildWindows(dialog, CollectChinese, 0);
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kCell;
    info.bmiHeader.biHeight = -kCell;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = NULL;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    SelectObject(dc, bitmap);
    int bad = 0;
    for (int i = 0; i < g_count; ++i) {
        PatBlt(dc, 0, 0, kCell, kCell, WHITENESS);
        TextOutW(dc, 2, 2, &g_drawn[i].c, 1);
        GdiFlush();
        memcpy(g_drawn[i].pixels, bits, sizeof g_drawn[i].pixels);
        BOOL ink = FALSE;
        for (int p = 0; p < kCell * kCell; ++p) ink |= (g_drawn[i].pixels[p] & 0xFFFFFF) != 0xFFFFFF;
        int same = -1;
        for (int j = 0; j < i && same < 0; ++j)
            if (!memcmp(g_drawn[j].pixels, g_drawn[i].pixels, sizeof g_drawn[i].pixels)) same = j;
        if (ink && same < 0) continue;
        ++bad;
        char a[8] = {0}, b[8] = {0};
        WideCharToMultiByte(CP_UTF8, 0, &g_drawn[i].c, 1, a, sizeof a - 1, NULL, NULL);
        if (same >= 0) WideCharToMultiByte(CP_UTF8, 0, &g_drawn[same].c, 1, b, sizeof b - 1, NULL, NULL);
        printf(ink ? "unreadable %s drawn as %s\n" : "unreadable %s drawn as nothing%s\n", a, b);
    }
    if (g_count == 0) {
        printf("unreadable: no Chinese text found\n");
        bad = 1;
    }
    DeleteDC(dc);
    DeleteObject(bitmap);
    DeleteObject(font);
    return bad ? 1 : 0;
}

// One line of a control's text as drawn: where it lies in the dialog's client area.
struct Ink {
    HWND control;
    RECT rect;
};

static struct Ink g_ink[256];
static int g_inks;
static HWND g_dialog;
static HDC g_dc;
static int g_cut;

static BOOL CALLBACK FitText(HWND control, LPARAM unused) {
    (void)unused;
    if (!IsWindowVisible(control)) return TRUE;
    wchar_t kind[64];
    GetClassNameW(control, kind, 64);
    const BOOL link = _wcsicmp(kind, L"SysLink") == 0, button = _wcsicmp(kind, L"Button") == 0;
    RECT client;
    GetClientRect(control, &client);
    RECT box = client;
    MapWindowPoints(control, g_dialog, (POINT*)&box, 2);
    // A combo box or an edit box of the dialog draws over any text (not the combo box's own edit).
    if ((_wcsicmp(kind, L"ComboBox") == 0 || (_wcsicmp(kind, L"Edit") == 0 && GetParent(control) == g_dialog)) &&
        g_inks < 256) {
        g_ink[g_inks].control = control;
        g_ink[g_inks++].rect = box;
        return TRUE;
    }
    if (!link && !button && _wcsicmp(kind, L"Static") != 0) return TRUE;
    static wchar_t text[4096];
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXT, 4096, (LPARAM)text, SMTO_NORMAL, 5000, &length) || length == 0)
        return TRUE;
    // Named by its first line.
    DWORD_PTR first = 0;
    while (first < length && text[first] != L'\r' && text[first] != L'\n') ++first;
    char utf8[4 * 4096];
    utf8[WideCharToMultiByte(CP_UTF8, 0, text, (int)first, utf8, sizeof utf8 - 1, NULL, NULL)] = 0;
    // A control with a font of its own would draw in another one than measured here.
    if (SendMessageW(control, WM_GETFONT, 0, 0) != SendMessageW(g_dialog, WM_GETFONT, 0, 0)) {
        printf("cut %s: not in the dialog's font\n", utf8);
        ++g_cut;
        return TRUE;
    }
    // The text as shown: a link's markup is not drawn, a button draws inside its raised frame.
    wchar_t shown[4096];
    int n = 0;
    for (DWORD_PTR i = 0; i < length; ++i) {
        if (link && text[i] == L'<') {
            while (i < length && text[i] != L'>') ++i;
            continue;
        }
        if (text[i] != L'\r') shown[n++] = text[i];
    }
    // A check box (or radio button) draws its box at the left and its text after it, not centred
    // and without a frame: Wine's box is 12 pixels at 96 dots per inch plus one, scaled, and its
    // text starts half a digit's width after it.
    const LONG kind_style = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
    const BOOL check = button && (kind_style == BS_CHECKBOX || kind_style == BS_AUTOCHECKBOX ||
                                  kind_style == BS_3STATE || kind_style == BS_AUTO3STATE ||
                                  kind_style == BS_RADIOBUTTON || kind_style == BS_AUTORADIOBUTTON);
    int box_width = 0;
    if (check) {
        INT digit = 0;
        GetCharWidth32W(g_dc, L'0', L'0', &digit);
        box_width = 12 * GetDeviceCaps(g_dc, LOGPIXELSX) / 96 + 1 + digit / 2;
    }
    const int frame = button && !check ? 2 * GetSystemMetrics(SM_CXEDGE) : 0;
    const int room = client.right - 2 * frame - box_width, height = client.bottom - 2 * frame;
    TEXTMETRICW metrics;
    GetTextMetricsW(g_dc, &metrics);
    int lines = 1;
    for (int i = 0; i < n; ++i) lines += shown[i] == L'\n';
    // A button centres its text (a check box, vertically only).
    const int top = button ? (height - lines * metrics.tmHeight) / 2 : 0;
    int widest = 0;
    lines = 0;
    for (int start = 0; start <= n; ++lines) {
        int end = start;
        while (end < n && shown[end] != L'\n') ++end;
        SIZE size = {0, 0};
        GetTextExtentPoint32W(g_dc, shown + start, end - start, &size);
        if (size.cx > widest) widest = size.cx;
        if (size.cx > 0 && g_inks < 256) {
            const int left = box.left + frame + box_width + (button && !check ? (room - size.cx) / 2 : 0);
            RECT line = {left, box.top + frame + top + lines * metrics.tmHeight, left + size.cx,
                         box.top + frame + top + (lines + 1) * metrics.tmHeight};
            g_ink[g_inks].control = control;
            g_ink[g_inks++].rect = line;
        }
        start = end + 1;
    }
    const BOOL fits = widest <= room && lines * metrics.tmHeight <= height;
    printf("%s %s: %d x %d px in %d x %d\n", fits ? "fits" : "cut", utf8, widest, lines * (int)metrics.tmHeight, room,
           height);
    g_cut += !fits;
    return TRUE;
}

static int Fit(const wchar_t* caption) {
    g_dialog = FindDialog(caption);
    if (!g_dialog) return 1;
    g_dc = CreateCompatibleDC(NULL);
    HFONT font = DialogFont(g_dc);
    SelectObject(g_dc, font);
    EnumChildWindows(g_dialog, FitText, 0);
    for (int i = 0; i < g_inks; ++i)
        for (int j = i + 1; j < g_inks; ++j) {
            RECT both;
            if (g_ink[i].control == g_ink[j].control || !IntersectRect(&both, &g_ink[i].rect, &g_ink[j].rect)) continue;
            printf("cut: texts run into each other at %ld,%ld (controls %d and %d)\n", both.left, both.top,
                   GetDlgCtrlID(g_ink[i].control), GetDlgCtrlID(g_ink[j].control));
            ++g_cut;
        }
    DeleteDC(g_dc);
    DeleteObject(font);
    return g_cut ? 1 : 0;
}

static HWND Control(const wchar_t* caption, int id) {
    HWND dialog = FindDialog(caption);
    if (!dialog) return NULL;
    HWND control = GetDlgItem(dialog, id);
    if (!control) fprintf(stderr, "win_helper: the dialog has no control %d\n", id);
    return control;
}

static int Check(const wchar_t* caption, int id) {
    HWND control = Control(caption, id);
    if (!control) return 1;
    DWORD_PTR state = 0;
    if (!SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_NORMAL, 5000, &state)) return 1;
    printf("%d\n", state == BST_CHECKED ? 1 : 0);
    return 0;
}

static int Click(const wchar_t* caption, int id) {
    HWND control = Control(caption, id);
    return control && PostMessageW(control, BM_CLICK, 0, 0) ? 0 : 1;
}

static int Set(const wchar_t* caption, int id, const wchar_t* text) {
    HWND control = Control(caption, id);
    DWORD_PTR done = 0;
    return control && SendMessageTimeoutW(control, WM_SETTEXT, 0, (LPARAM)text, SMTO_NORMAL, 5000, &done) ? 0 : 1;
}

static int Select(const wchar_t* caption, int id, int index) {
    HWND control = Control(caption, id);
    DWORD_PTR chosen = 0;
    if (!control || !SendMessageTimeoutW(control, CB_SETCURSEL, (WPARAM)index, 0, SMTO_NORMAL, 5000, &chosen) ||
        (LRESULT)chosen != index)
        return 1;
    // CB_SETCURSEL sent by a program tells nothing; a user's choice tells the dialog.
    return PostMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)control) ? 0 : 1;
}

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);  // "\n" stays "\n" for the shell reading it
    if (argc == 4 && wcscmp(argv[1], L"hold") == 0) return Hold(argv[2], argv[3]);
    if (argc == 4 && wcscmp(argv[1], L"text") == 0) return Text(argv[2], _wtoi(argv[3]));
    if (argc == 3 && wcscmp(argv[1], L"look") == 0) return Look(argv[2]);
    if (argc == 3 && wcscmp(argv[1], L"fit") == 0) return Fit(argv[2]);
    if (argc == 4 && wcscmp(argv[1], L"check") == 0) return Check(argv[2], _wtoi(argv[3]));
    if (argc == 4 && wcscmp(argv[1], L"click") == 0) return Click(argv[2], _wtoi(argv[3]));
    if (argc == 5 && wcscmp(argv[1], L"set") == 0) return Set(argv[2], _wtoi(argv[3]), argv[4]);
    if (argc == 5 && wcscmp(argv[1], L"select") == 0) return Select(argv[2], _wtoi(argv[3]), _wtoi(argv[4]));
    fprintf(stderr, "usage: win_helper hold FILE STOPFILE | text CAPTION ID | look CAPTION | fit CAPTION |"
                    " check CAPTION ID | click CAPTION ID | set CAPTION ID TEXT | select CAPTION ID N\n");
    return 2;
}
