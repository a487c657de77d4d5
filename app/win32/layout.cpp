/*
 * Measures control texts in each control's own font and widens or moves controls, in dialog client
 * coordinates, so the text fits. TextWidth is the shared measurer, and the check box measurement
 * adds room for the box. WidenTo grows a control toward a wanted width but stays inside the
 * dialog, and KeepRightOf then pushes a following control clear of it.
 */
#include "win32/layout.h"

#include <algorithm>

namespace {

RECT PlaceInDialog(HWND dialog, HWND control) {
    RECT frame{};
    GetWindowRect(control, &frame);
    // The window rectangle is in screen coordinates; mapping its two corner points gives the
    // dialog-client coordinates that SetWindowPos expects for a child.
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&frame), 2);
    return frame;
}

}  // namespace

int TextWidth(HWND control, const std::wstring& text) {
    const HDC dc = GetDC(control);
    const HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    int widest = 0;
    // Measures each line separately and keeps the widest; `<=` measures a final empty line too, so
    // for "ab\ncde" the lines are "ab" and "cde", and empty text yields 0.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find(L'\n', start), text.size());
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str() + start, static_cast<int>(end - start), &size);
        widest = std::max(widest, static_cast<int>(size.cx));
        start = end + 1;
    }
    SelectObject(dc, oldFont);
    ReleaseDC(control, dc);
    return widest;
}

int OwnTextWidth(HWND dialog, int id) {
    const HWND control = GetDlgItem(dialog, id);
    // One extra character for the terminating null, then trimmed to the count actually copied.
    std::wstring wide(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    wide.resize(static_cast<std::size_t>(GetWindowTextW(control, wide.data(), static_cast<int>(wide.size()))));
    return TextWidth(control, wide);
}

int CheckBoxExtra(HWND checkBox) {
    // The box is 13 pixels at 96 dots per inch and grows with the scaling; the text starts a
    // little after it (half a digit's width in Wine, a few pixels in the themed controls). Taken
    // generously: the larger of the system's check mark size and the scaled box, and a whole
    // average character for the gap.
    const HDC dc = GetDC(checkBox);
    const HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(checkBox, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    SelectObject(dc, oldFont);
    ReleaseDC(checkBox, dc);
    // At 144 dpi the scaled box is MulDiv(13, 144, 96) = 19 pixels.
    const int box = std::max(GetSystemMetrics(SM_CXMENUCHECK), MulDiv(13, dpi, 96));
    return box + static_cast<int>(metrics.tmAveCharWidth);
}

void WidenTo(HWND dialog, int id, int width, bool growRight) {
    const HWND control = GetDlgItem(dialog, id);
    RECT client{}, area{};
    GetClientRect(control, &client);
    // Compares against the client width, so borders are not counted as room for text.
    const int missing = width - static_cast<int>(client.right);
    if (missing <= 0) return;
    RECT frame = PlaceInDialog(dialog, control);
    GetClientRect(dialog, &area);
    if (growRight)
        frame.right = std::min(frame.right + missing, area.right);
    else
        frame.left = std::max(frame.left - missing, area.left);
    SetWindowPos(control, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void KeepRightOf(HWND dialog, int before, int after, int gapUnits) {
    RECT gap{0, 0, gapUnits, 0};
    MapDialogRect(dialog, &gap);
    const RECT left = PlaceInDialog(dialog, GetDlgItem(dialog, before));
    const RECT right = PlaceInDialog(dialog, GetDlgItem(dialog, after));
    // Only moves right: with left.right 100, a 6-pixel gap and right.left 103, the shift is 3.
    const int shift = left.right + gap.right - right.left;
    if (shift <= 0) return;
    SetWindowPos(GetDlgItem(dialog, after), nullptr, right.left + shift, right.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
