/*
 * Runs the modal mark dialog and keeps its settings in the registry. ShowMarkDialog puts a
 * MarkDialog on its stack and passes its address through DialogBoxParamW, and Proc finds it again
 * on every message. OnInit reads the kept settings into the controls, fits them to their texts and
 * loads the file. Each later change updates m_settings and calls UpdatePreview, which rebuilds
 * m_pixels or sets m_reason; WM_DRAWITEM then paints whichever one is in force. OK writes
 * m_settings through KeepMarkSettings, and a failed write keeps the dialog open.
 */
#include "win32/mark_dialog.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows_text.h"
#include "shared/dialog_texts.h"
#include "shared/mark_choice.h"
#include "win32/layout.h"
#include "win32/resource.h"

namespace {

// Opened under HKEY_CURRENT_USER: read-only in KeptMarkSettings, created for writing in
// KeepMarkSettings.
const wchar_t kKeptMarkKey[] = L"Software\\Zentavo\\ZentavoImageDecode\\Watermark";

// Reads in two calls: the first asks only for the size in bytes, the second reads into a buffer
// one character larger. RRF_RT_REG_SZ refuses other types, and a missing or refused value gives an
// empty string. For "abc", bytes is 8 and the buffer holds 5 characters; wcsnlen then trims the
// terminator and the spare room back to 3.
std::string KeptValue(HKEY key, const char* name) {
    const std::wstring wideName = zentavo::WideFromUtf8(name);
    DWORD bytes = 0;
    if (RegGetValueW(key, nullptr, wideName.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
        return {};
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(key, nullptr, wideName.c_str(), RRF_RT_REG_SZ, nullptr, value.data(), &bytes) != ERROR_SUCCESS)
        return {};
    value.resize(wcsnlen(value.c_str(), value.size()));
    return zentavo::Utf8FromWide(value);
}

// FormatMessageW allocates the text, which is freed with LocalFree. With no system text the result
// is "error N". Trailing CR and LF are stripped so the message fits a message box line.
std::wstring SystemMessage(LSTATUS error) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = text ? text : L"error " + std::to_wstring(error);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) message.pop_back();
    return message;
}

// Holds the dialog's state for one modal run; the object lives on ShowMarkDialog's stack.
class MarkDialog {
public:
    static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    void OnInit();
    void FitControlsToTexts();
    void OnCommand(int id, int code);
    void OnDrawPreview(const DRAWITEMSTRUCT& item) const;
    void SetFile(std::string file);
    // The file is read and decoded here, once per file chosen; the other settings only make a
    // new Mark of the same image.
    void LoadFile();
    void UpdatePreview();
    // The percentage in edit `id` when it holds one in [min, max].
    bool ReadPercent(int id, int min, int max, int* value) const;
    void OnOk();

    HWND m_hWnd = nullptr;
    bool m_ready = false;  // the controls hold the settings: their changes are the user's
    zentavo::MarkSettings m_settings;
    std::shared_ptr<const zentavo::Mark> m_loaded;  // the file's mark, null when it cannot be used
    std::string m_reason;                           // why it cannot be used (empty: no file chosen)
    // The preview as drawn: 32-bit top-down rows, blue green red unused.
    std::vector<std::uint32_t> m_pixels;
    int m_previewWidth = 0, m_previewHeight = 0;
};

// Messages that come before WM_INITDIALOG find no pointer in DWLP_USER and return FALSE, which
// leaves them to the default handling.
INT_PTR CALLBACK MarkDialog::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<MarkDialog*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        dialog->m_hWnd = window;
        dialog->OnInit();
        return TRUE;
    }
    auto* dialog = reinterpret_cast<MarkDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (!dialog) return FALSE;
    switch (message) {
        case WM_COMMAND:
            dialog->OnCommand(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_DROPFILES: {
            // One file dropped onto the dialog becomes the mark; several say nothing of which.
            const auto drop = reinterpret_cast<HDROP>(wParam);
            // 0xFFFFFFFF asks for the number of files dropped.
            if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
                // The length comes without its terminator, so one is added for the buffer; the
                // copy's returned length then trims the string.
                std::wstring path(DragQueryFileW(drop, 0, nullptr, 0) + 1, L'\0');
                path.resize(DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
                if (!path.empty()) dialog->SetFile(zentavo::Utf8FromWide(path));
            }
            DragFinish(drop);
            return TRUE;
        }
        case WM_DRAWITEM:
            // wParam is the control ID; other owner-drawn items get the default drawing.
            if (wParam != IDC_MARK_PREVIEW) return FALSE;
            dialog->OnDrawPreview(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
    }
    return FALSE;
}

void MarkDialog::OnInit() {
    m_settings = KeptMarkSettings();
    const HWND places = GetDlgItem(m_hWnd, IDC_MARK_PLACE);
    // Items are added in kAllMarkPlaces order, so a combo index is an index into that array;
    // OnCommand relies on this.
    for (zentavo::MarkPlace place : zentavo::kAllMarkPlaces) {
        const std::wstring text = zentavo::WideFromUtf8(zentavo::ui::MarkPlaceText(place));
        SendMessageW(places, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    const auto* chosen = std::find(std::begin(zentavo::kAllMarkPlaces), std::end(zentavo::kAllMarkPlaces),
                                   m_settings.place);
    SendMessageW(places, CB_SETCURSEL, static_cast<WPARAM>(chosen - std::begin(zentavo::kAllMarkPlaces)), 0);
    // Setting a spin's position rewrites its buddy edit and sends EN_CHANGE. m_ready is still
    // false here, so OnCommand ignores those changes.
    SendDlgItemMessageW(m_hWnd, IDC_MARK_SIZE_SPIN, UDM_SETRANGE32, zentavo::kMinMarkSize, zentavo::kMaxMarkSize);
    SendDlgItemMessageW(m_hWnd, IDC_MARK_SIZE_SPIN, UDM_SETPOS32, 0, m_settings.sizePercent);
    SendDlgItemMessageW(m_hWnd, IDC_MARK_OPACITY_SPIN, UDM_SETRANGE32, zentavo::kMinMarkOpacity,
                        zentavo::kMaxMarkOpacity);
    SendDlgItemMessageW(m_hWnd, IDC_MARK_OPACITY_SPIN, UDM_SETPOS32, 0, m_settings.opacityPercent);
    // Three characters, enough for "100".
    SendDlgItemMessageW(m_hWnd, IDC_MARK_SIZE, EM_LIMITTEXT, 3, 0);
    SendDlgItemMessageW(m_hWnd, IDC_MARK_OPACITY, EM_LIMITTEXT, 3, 0);
    FitControlsToTexts();
    m_ready = true;
    SetFile(m_settings.file);
}

void MarkDialog::FitControlsToTexts() {
    // As in the main window: at 100 % every text fits and nothing moves; at other scalings a
    // text grown past its control widens it into the free space on its right.
    const int buttonFrame = 4 * GetSystemMetrics(SM_CXEDGE);
    for (int id : {IDC_MARK_FILE_LABEL, IDC_MARK_PLACE_LABEL, IDC_MARK_SIZE_LABEL, IDC_MARK_OPACITY_LABEL,
                   IDC_MARK_PREVIEW_LABEL, IDC_MARK_SIZE_UNIT, IDC_MARK_OPACITY_UNIT})
        WidenTo(m_hWnd, id, OwnTextWidth(m_hWnd, id), true);
    // Buttons grow leftwards and keep their right edges. KeepRightOf then moves Cancel if the
    // widened OK comes within 4 dialog units of it.
    for (int id : {IDC_MARK_BROWSE, IDOK, IDCANCEL}) WidenTo(m_hWnd, id, OwnTextWidth(m_hWnd, id) + buttonFrame, false);
    KeepRightOf(m_hWnd, IDOK, IDCANCEL, 4);
}

void MarkDialog::OnCommand(int id, int code) {
    // IDOK and IDCANCEL act on any notification code, so Enter and Esc work as well as clicks.
    if (id == IDOK) {
        OnOk();
    } else if (id == IDCANCEL) {
        EndDialog(m_hWnd, IDCANCEL);
    } else if (id == IDC_MARK_BROWSE && code == BN_CLICKED) {
        // Long paths too: the buffer holds any path Windows takes.
        std::wstring file(32768, L'\0');
        const std::wstring current = zentavo::WideFromUtf8(m_settings.file);
        // The current file becomes the chooser's starting name; the zeros after it terminate the
        // string.
        std::copy(current.begin(), current.end(), file.begin());
        // The filter is pairs of NUL-terminated name and pattern ending in an extra NUL. Adding
        // L'\0' to a std::wstring keeps the embedded NULs.
        const std::wstring filter =
            zentavo::WideFromUtf8(ZT_MARK_FILTER_NAME) + L'\0' + L"*.png;*.jpg;*.jpeg" + L'\0' + L'\0';
        const std::wstring title = zentavo::WideFromUtf8(ZT_MARK_CHOOSE_TITLE);
        OPENFILENAMEW chooser{};
        chooser.lStructSize = sizeof(chooser);
        chooser.hwndOwner = m_hWnd;
        chooser.lpstrFilter = filter.c_str();
        chooser.nFilterIndex = 1;
        chooser.lpstrFile = file.data();
        chooser.nMaxFile = static_cast<DWORD>(file.size());
        chooser.lpstrTitle = title.c_str();
        chooser.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
        // c_str() stops at the first NUL, which cuts the chosen path out of the large buffer. When
        // the chooser is cancelled the file stays as it was.
        if (GetOpenFileNameW(&chooser)) SetFile(zentavo::Utf8FromWide(file.c_str()));
    } else if (id == IDC_MARK_PLACE && code == CBN_SELCHANGE && m_ready) {
        const LRESULT index = SendDlgItemMessageW(m_hWnd, IDC_MARK_PLACE, CB_GETCURSEL, 0, 0);
        // CB_GETCURSEL gives CB_ERR (-1) when nothing is selected, which this range check refuses.
        if (index >= 0 && index < static_cast<LRESULT>(std::size(zentavo::kAllMarkPlaces))) {
            m_settings.place = zentavo::kAllMarkPlaces[index];
            UpdatePreview();
        }
    } else if ((id == IDC_MARK_SIZE || id == IDC_MARK_OPACITY) && m_ready) {
        int* value = id == IDC_MARK_SIZE ? &m_settings.sizePercent : &m_settings.opacityPercent;
        const int min = id == IDC_MARK_SIZE ? zentavo::kMinMarkSize : zentavo::kMinMarkOpacity;
        const int max = id == IDC_MARK_SIZE ? zentavo::kMaxMarkSize : zentavo::kMaxMarkOpacity;
        if (code == EN_CHANGE) {
            // A number in range is taken at once; anything else (empty while typing, above the
            // range) leaves the last one in force.
            if (ReadPercent(id, min, max, value)) UpdatePreview();
        } else if (code == EN_KILLFOCUS) {
            // Leaving the box shows the value in force.
            int shown = 0;
            // Fixes an empty, out-of-range or differently written text by setting the spin to the
            // value in force, which rewrites the edit.
            if (!ReadPercent(id, min, max, &shown) || shown != *value)
                SendDlgItemMessageW(m_hWnd, id == IDC_MARK_SIZE ? IDC_MARK_SIZE_SPIN : IDC_MARK_OPACITY_SPIN,
                                    UDM_SETPOS32, 0, *value);
        }
    }
}

bool MarkDialog::ReadPercent(int id, int min, int max, int* value) const {
    wchar_t text[16] = {};
    GetDlgItemTextW(m_hWnd, id, text, 16);
    return zentavo::ParseMarkPercent(zentavo::Utf8FromWide(text), min, max, value);
}

// The order matters: the file line first, then LoadFile reads the new file, then UpdatePreview
// shows the result. An empty file shows ZT_MARK_NO_FILE.
void MarkDialog::SetFile(std::string file) {
    m_settings.file = std::move(file);
    const std::wstring shown = zentavo::WideFromUtf8(m_settings.file.empty() ? ZT_MARK_NO_FILE : m_settings.file);
    SetDlgItemTextW(m_hWnd, IDC_MARK_FILE, shown.c_str());
    LoadFile();
    UpdatePreview();
}

void MarkDialog::LoadFile() {
    m_loaded.reset();
    m_reason.clear();
    if (m_settings.file.empty()) return;  // no file yet: the sample alone, the file line says so
    m_loaded = zentavo::ui::UsableMark(m_settings, &m_reason);
    // On success the reason is cleared, so a usable mark never comes with a reason.
    if (m_loaded) m_reason.clear();
}

void MarkDialog::UpdatePreview() {
    const HWND control = GetDlgItem(m_hWnd, IDC_MARK_PREVIEW);
    // The reason is the control's text too, so that what the dialog says can be read back.
    SetWindowTextW(control, zentavo::WideFromUtf8(m_reason).c_str());
    m_pixels.clear();
    m_previewWidth = m_previewHeight = 0;
    // With an empty reason and no file, mark stays null and MarkPreview draws the sample alone.
    if (m_reason.empty()) {
        RECT client{};
        GetClientRect(control, &client);
        std::unique_ptr<zentavo::Mark> mark;
        if (m_loaded)
            mark = std::make_unique<zentavo::Mark>(
                std::shared_ptr<const zentavo::MarkImage>(m_loaded, &m_loaded->image()), m_settings,
                m_loaded->digest());
        const zentavo::Picture sample = zentavo::MarkPreview(mark.get(), client.right, client.bottom);
        m_previewWidth = sample.width;
        m_previewHeight = sample.height;
        m_pixels.resize(static_cast<std::size_t>(sample.width) * static_cast<std::size_t>(sample.height));
        for (int y = 0; y < sample.height; ++y) {
            const std::uint8_t* in = sample.row(y);
            std::uint32_t* out = m_pixels.data() + static_cast<std::size_t>(y) * sample.width;
            for (int x = 0; x < sample.width; ++x, in += sample.components) {
                // For 1 or 2 components the first one is copied to all three channels. From 3 on,
                // the first three are red, green and blue, and a fourth is skipped.
                const std::uint32_t r = in[0], g = sample.components >= 3 ? in[1] : in[0],
                                    b = sample.components >= 3 ? in[2] : in[0];
                // Packed as 0x00RRGGBB, which a 32-bit BI_RGB DIB reads with blue in the low byte.
                out[x] = (r << 16) | (g << 8) | b;
            }
        }
    }
    // FALSE: no erase, because OnDrawPreview fills the whole area itself.
    InvalidateRect(control, nullptr, FALSE);
}

void MarkDialog::OnDrawPreview(const DRAWITEMSTRUCT& item) const {
    const RECT& area = item.rcItem;
    // The fill covers whatever the picture or text leaves bare, for instance when the sample is
    // smaller than the control.
    FillRect(item.hDC, &area, GetSysColorBrush(COLOR_BTNFACE));
    if (!m_reason.empty()) {
        // The reason in place of the picture, wrapped to the control's width.
        RECT text = area;
        const std::wstring reason = zentavo::WideFromUtf8(m_reason);
        SetBkMode(item.hDC, TRANSPARENT);
        SetTextColor(item.hDC, GetSysColor(COLOR_WINDOWTEXT));
        // The dialog's font is selected so the reason matches the other texts; the old font is put
        // back afterwards.
        const HGDIOBJ oldFont = SelectObject(item.hDC, reinterpret_cast<HFONT>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0)));
        DrawTextW(item.hDC, reason.c_str(), static_cast<int>(reason.size()), &text,
                  DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
        SelectObject(item.hDC, oldFont);
        return;
    }
    if (m_pixels.empty()) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = m_previewWidth;
    info.bmiHeader.biHeight = -m_previewHeight;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Drawn unscaled at the control's top-left, at the size MarkPreview chose from the client
    // size.
    SetDIBitsToDevice(item.hDC, area.left, area.top, static_cast<DWORD>(m_previewWidth),
                      static_cast<DWORD>(m_previewHeight), 0, 0, 0, static_cast<UINT>(m_previewHeight),
                      m_pixels.data(), &info, DIB_RGB_COLORS);
}

void MarkDialog::OnOk() {
    std::wstring error;
    if (!KeepMarkSettings(m_settings, &error)) {
        // Nothing is kept: the dialog stays open with what it shows.
        MessageBoxW(m_hWnd, error.c_str(), zentavo::WideFromUtf8(ZT_MARK_TITLE).c_str(), MB_OK | MB_ICONERROR);
        return;
    }
    EndDialog(m_hWnd, IDOK);
}

}  // namespace

// A missing key leaves all four strings empty, and MarkSettingsFromKept turns each empty or
// unusable one into its default.
zentavo::MarkSettings KeptMarkSettings() {
    zentavo::ui::KeptMark kept;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKeptMarkKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        kept.file = KeptValue(key, zentavo::ui::kKeptMarkFile);
        kept.place = KeptValue(key, zentavo::ui::kKeptMarkPlace);
        kept.size = KeptValue(key, zentavo::ui::kKeptMarkSize);
        kept.opacity = KeptValue(key, zentavo::ui::kKeptMarkOpacity);
        RegCloseKey(key);
    }
    return zentavo::ui::MarkSettingsFromKept(kept);
}

// Creates or opens the key, then writes the four values in order and stops at the first failure;
// values written before it stay. status carries the error of whichever step failed.
bool KeepMarkSettings(const zentavo::MarkSettings& settings, std::wstring* error) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kKeptMarkKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        const zentavo::ui::KeptMark kept = zentavo::ui::KeptFromMarkSettings(settings);
        const std::pair<const char*, const std::string*> values[] = {{zentavo::ui::kKeptMarkFile, &kept.file},
                                                                     {zentavo::ui::kKeptMarkPlace, &kept.place},
                                                                     {zentavo::ui::kKeptMarkSize, &kept.size},
                                                                     {zentavo::ui::kKeptMarkOpacity, &kept.opacity}};
        for (const auto& [name, value] : values) {
            const std::wstring wideName = zentavo::WideFromUtf8(name), wideValue = zentavo::WideFromUtf8(*value);
            status = RegSetValueExW(key, wideName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wideValue.c_str()),
                                    static_cast<DWORD>((wideValue.size() + 1) * sizeof(wchar_t)));
            if (status != ERROR_SUCCESS) break;
        }
        RegCloseKey(key);
    }
    if (status != ERROR_SUCCESS && error) *error = SystemMessage(status);
    return status == ERROR_SUCCESS;
}

// The window instance comes from the owner. DialogBoxParamW returns -1 when the dialog cannot be
// created, which counts as false, like Cancel.
bool ShowMarkDialog(HWND owner) {
    MarkDialog dialog;
    return DialogBoxParamW(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE)),
                           MAKEINTRESOURCEW(IDD_MARK_DIALOG), owner, MarkDialog::Proc,
                           reinterpret_cast<LPARAM>(&dialog)) == IDOK;
}
