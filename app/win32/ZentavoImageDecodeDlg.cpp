#include "win32/ZentavoImageDecodeDlg.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "batch/command_line_path.h"
#include "shared/dialog_texts.h"
#include "shared/elide.h"
#include "shared/mark_choice.h"
#include "win32/layout.h"
#include "win32/mark_dialog.h"
#include "win32/resource.h"
#include "platform/windows_text.h"

namespace {

// Messages from the batch's thread to the window (posted, so only the window's thread touches
// the controls).
constexpr UINT WM_BATCH_FOUND = WM_APP + 1;  // wParam: images found
constexpr UINT WM_BATCH_IMAGE = WM_APP + 2;  // wParam: images handled so far
constexpr UINT WM_BATCH_DONE = WM_APP + 3;

constexpr std::size_t kPreviewLines = 20;

// Pixels the status line keeps free at its right end, so the link is never drawn against the
// control's edge (where the control would wrap it away).
constexpr int kStatusSlack = 4;

class PostedProgress final : public zentavo::BatchProgress {
public:
    explicit PostedProgress(HWND window) : m_window(window) {}
    void OnStart(std::size_t total) override { PostMessageW(m_window, WM_BATCH_FOUND, total, 0); }
    void OnImageDone(std::size_t finished, const std::string&, const zentavo::Status&) override {
        PostMessageW(m_window, WM_BATCH_IMAGE, finished, 0);
    }

private:
    HWND m_window;
};

int ClampToInt(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, INT_MAX)); }

std::string ControlText(HWND control) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return zentavo::Utf8FromWide(text);
}

// An edit control breaks lines at "\r\n" only.
std::wstring WithCrLf(const std::string& text) {
    std::wstring wide = zentavo::WideFromUtf8(text), out;
    for (wchar_t c : wide) {
        if (c == L'\n') out += L'\r';
        out += c;
    }
    return out;
}

}  // namespace

void CZentavoImageDecodeDlg::DoModal(HINSTANCE instance, const std::optional<std::string>& maxSide,
                                     std::vector<std::string> paths, std::vector<std::string> unread) {
    CZentavoImageDecodeDlg dialog;
    dialog.m_startMaxSide = maxSide;
    dialog.m_startPaths = std::move(paths);
    dialog.m_unreadStartItems = std::move(unread);
    dialog.m_hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME));
    DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_ZENTAVOIMAGEDECODE_DIALOG), nullptr, DialogProc,
                    reinterpret_cast<LPARAM>(&dialog));
}

INT_PTR CALLBACK CZentavoImageDecodeDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<CZentavoImageDecodeDlg*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        dialog->m_hWnd = window;
        dialog->OnInitDialog();
        return TRUE;  // the focus goes to the first tab stop, the results button
    }
    auto* dialog = reinterpret_cast<CZentavoImageDecodeDlg*>(GetWindowLongPtrW(window, DWLP_USER));
    if (!dialog) return FALSE;
    switch (message) {
        case WM_DROPFILES:
            dialog->OnDropFiles(reinterpret_cast<HDROP>(wParam));
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                dialog->OnClose(LOWORD(wParam));
            } else if (LOWORD(wParam) == IDC_MARK_CHECK && HIWORD(wParam) == BN_CLICKED) {
                dialog->OnMarkCheck();
            } else if (LOWORD(wParam) == IDC_MARK_BUTTON && HIWORD(wParam) == BN_CLICKED) {
                ShowMarkDialog(window);
            } else if (LOWORD(wParam) == IDC_VIEW_RESULTS && HIWORD(wParam) == BN_CLICKED &&
                       !dialog->m_strResultDir.empty()) {
                // The folder itself, opened by its verb: never a command line to be parsed.
                ShellExecuteW(nullptr, L"open", zentavo::WideFromUtf8(dialog->m_strResultDir).c_str(), nullptr,
                              nullptr, SW_SHOWNORMAL);
            }
            return TRUE;
        case WM_NOTIFY:
            SetWindowLongPtrW(window, DWLP_MSGRESULT, dialog->OnNotify(reinterpret_cast<NMHDR*>(lParam)));
            return TRUE;
        case WM_QUERYDRAGICON:
            return reinterpret_cast<INT_PTR>(dialog->m_hIcon);
        case WM_BATCH_FOUND:
            dialog->SetProgressRange(wParam);
            return TRUE;
        case WM_BATCH_IMAGE:
            SendDlgItemMessageW(window, IDC_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(ClampToInt(wParam)), 0);
            return TRUE;
        case WM_BATCH_DONE:
            dialog->OnBatchDone();
            return TRUE;
    }
    return FALSE;
}

void CZentavoImageDecodeDlg::OnInitDialog() {
    SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    const HWND sizeBox = GetDlgItem(m_hWnd, IDC_MAX_SIDE);
    SendMessageW(sizeBox, CB_RESETCONTENT, 0, 0);
    for (const wchar_t* size : {L"1200", L"1000", L"800"})
        SendMessageW(sizeBox, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(size));
    SendMessageW(sizeBox, CB_SETCURSEL, 1, 0);
    if (m_startMaxSide) {
        const std::wstring text = zentavo::WideFromUtf8(*m_startMaxSide);
        const LRESULT listed = SendMessageW(sizeBox, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>(text.c_str()));
        if (listed != CB_ERR)
            SendMessageW(sizeBox, CB_SETCURSEL, static_cast<WPARAM>(listed), 0);
        else
            SetWindowTextW(sizeBox, text.c_str());
    }
    SendDlgItemMessageW(m_hWnd, IDC_PROGRESS, PBM_SETRANGE32, 0, 100);
    FitControlsToTexts();
    if (!m_startPaths.empty() || !m_unreadStartItems.empty()) OnStartPaths(std::move(m_startPaths));
}

void CZentavoImageDecodeDlg::FitControlsToTexts() {
    // The template sizes each control for its text at 100 % display scaling, in dialog units of
    // the font's average Latin letter. At 125 %, 150 % or 200 % that unit and the width of a
    // Chinese character grow by different roundings, so a text that just fits at 100 % can be
    // too wide for its control there: a label or the link would wrap and show its last
    // character cut below it. Each such control is widened to its text, into free space: the
    // size box's caption and the results button keep their right edge (what follows them stays
    // put), so does the link at the window's right edge; "像素" and the mark's box and button
    // grow towards the link. At 100 % every text fits its control and nothing moves.
    auto text = [this](int id) { return OwnTextWidth(m_hWnd, id); };
    // A push button draws its text inside a raised frame of two edges on either side.
    const int buttonFrame = 4 * GetSystemMetrics(SM_CXEDGE);
    WidenTo(m_hWnd, IDC_MAX_SIDE_LABEL, text(IDC_MAX_SIDE_LABEL), false);
    // The rest of the top row grows to the right, each control keeping its gap to the one
    // before it: "像素", the mark's box and its button (the link keeps its place at the edge).
    WidenTo(m_hWnd, IDC_PIXELS_LABEL, text(IDC_PIXELS_LABEL), true);
    KeepRightOf(m_hWnd, IDC_PIXELS_LABEL, IDC_MARK_CHECK, 7);
    WidenTo(m_hWnd, IDC_MARK_CHECK, text(IDC_MARK_CHECK) + CheckBoxExtra(GetDlgItem(m_hWnd, IDC_MARK_CHECK)), true);
    KeepRightOf(m_hWnd, IDC_MARK_CHECK, IDC_MARK_BUTTON, 4);
    WidenTo(m_hWnd, IDC_MARK_BUTTON, text(IDC_MARK_BUTTON) + buttonFrame, true);
    // The link's text without its markup.
    const HWND link = GetDlgItem(m_hWnd, IDC_MAKER_LINK);
    WidenTo(m_hWnd, IDC_MAKER_LINK, TextWidth(link, zentavo::WideFromUtf8(ZT_MAKER_NAME)), false);
    WidenTo(m_hWnd, IDC_VIEW_RESULTS, text(IDC_VIEW_RESULTS) + buttonFrame, false);
}

void CZentavoImageDecodeDlg::OnMarkCheck() {
    // The box is ticked only with a usable mark kept: without one, the dialog asks for it first.
    const HWND box = GetDlgItem(m_hWnd, IDC_MARK_CHECK);
    if (SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED) {
        SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
        return;
    }
    std::shared_ptr<const zentavo::Mark> mark = zentavo::ui::UsableMark(KeptMarkSettings());
    if (!mark && ShowMarkDialog(m_hWnd)) mark = zentavo::ui::UsableMark(KeptMarkSettings());
    SendMessageW(box, BM_SETCHECK, mark ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CZentavoImageDecodeDlg::OnStartPaths(std::vector<std::string> paths) {
    std::vector<std::string> found = zentavo::ui::SetAsideMissing(std::move(paths), &m_missingStartPaths);
    if (found.empty()) {
        ShowReport(StartReport({}, false));
        m_missingStartPaths.clear();
        m_unreadStartItems.clear();
        return;
    }
    if (m_drops.Add(std::move(found)))
        StartNextBatch();
}

zentavo::ui::BatchReport CZentavoImageDecodeDlg::StartReport(zentavo::ui::BatchReport report, bool ran) const {
    return zentavo::ui::WithUnreadItems(zentavo::ui::WithMissingPaths(std::move(report), m_missingStartPaths, ran),
                                        m_unreadStartItems, ran);
}

void CZentavoImageDecodeDlg::OnDropFiles(HDROP drop) {
    std::vector<std::string> paths;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // Asked for its length first: a path of any length arrives whole.
        std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
        if (!path.empty()) paths.push_back(zentavo::Utf8FromWide(path));
    }
    DragFinish(drop);
    if (!paths.empty() && m_drops.Add(std::move(paths)))
        StartNextBatch();
}

void CZentavoImageDecodeDlg::StartNextBatch() {
    std::optional<zentavo::ui::DropQueue::Drop> drop = m_drops.Next();
    if (!drop) return;
    m_strResultDir.clear();
    // With the box ticked, the kept mark is read and decoded once for the whole batch; when it
    // cannot be used, the line says why and the drop does not run.
    std::shared_ptr<const zentavo::Mark> mark;
    if (IsDlgButtonChecked(m_hWnd, IDC_MARK_CHECK) == BST_CHECKED) {
        std::string line;
        mark = zentavo::ui::UsableMark(KeptMarkSettings(), &line);
        if (!mark) {
            ShowReport(zentavo::ui::BatchReport{line, {}, true});
            if (m_drops.Finished()) StartNextBatch();
            return;
        }
    }
    m_marked = mark != nullptr;
    SetProgressRange(100);
    ShowReport(StartReport({}, true));
    const std::string sizeText = ControlText(GetDlgItem(m_hWnd, IDC_MAX_SIDE));
    // Why a thread: a batch takes minutes, and the window must keep painting and taking drops.
    m_worker = std::thread([this, drop = std::move(*drop), sizeText, mark = std::move(mark)] {
        PostedProgress progress(m_hWnd);
        zentavo::BatchOptions options;
        options.stop = drop.stop;
        options.mark = mark;
        m_result = zentavo::RunBatch(drop.paths, sizeText, progress, options);
        PostMessageW(m_hWnd, WM_BATCH_DONE, 0, 0);
    });
}

void CZentavoImageDecodeDlg::OnBatchDone() {
    if (!m_worker.joinable()) return;  // already taken up while closing
    m_worker.join();
    const zentavo::BatchResult result = std::move(*m_result);
    m_result.reset();
    if (result.outcome == zentavo::BatchOutcome::Ran)
        m_strResultDir = result.outputRoot;
    else if (result.outcome == zentavo::BatchOutcome::MaxSideNotPositive)
        SetProgressRange(std::max<std::size_t>(1, result.imagesFound));
    ShowReport(StartReport(zentavo::ui::WithMarkNote(zentavo::ui::ReportFor(result), m_marked), true));
    m_missingStartPaths.clear();  // they belong to the first batch only
    m_unreadStartItems.clear();
    if (m_drops.Finished())
        StartNextBatch();
}

void CZentavoImageDecodeDlg::OnClose(int command) {
    // Every way out stops the running batch: the images in flight end complete or absent, no
    // other is begun, and the drops still waiting are not run.
    m_drops.StopAll();
    if (m_worker.joinable()) m_worker.join();
    if (m_detailsView) DestroyWindow(m_detailsView);
    EndDialog(m_hWnd, command);
}

LRESULT CZentavoImageDecodeDlg::OnNotify(const NMHDR* header) {
    if (header->code != NM_CLICK && header->code != NM_RETURN) return 0;
    if (header->idFrom == IDC_MAKER_LINK) {
        const auto* link = reinterpret_cast<const NMLINK*>(header);
        ShellExecuteW(nullptr, L"open", link->item.szUrl, nullptr, nullptr, SW_SHOWNORMAL);
    } else if (header->idFrom == IDC_BATCH_STATUS) {
        ShowFailureDetails();
    }
    return 0;
}

void CZentavoImageDecodeDlg::SetProgressRange(std::size_t total) {
    SendDlgItemMessageW(m_hWnd, IDC_PROGRESS, PBM_SETRANGE32, 0, ClampToInt(total));
    SendDlgItemMessageW(m_hWnd, IDC_PROGRESS, PBM_SETPOS, 0, 0);
}

void CZentavoImageDecodeDlg::ShowReport(const zentavo::ui::BatchReport& report) {
    m_failureDetails = report.details;
    if (m_detailsView) ShowWindow(m_detailsView, SW_HIDE);
    // One line that always ends with its "详情": a line too long for the control is cut in the
    // middle (the control would wrap it onto a second line that its height hides), and the
    // whole line stays in the list behind the link.
    const HWND control = GetDlgItem(m_hWnd, IDC_BATCH_STATUS);
    const std::wstring link = zentavo::WideFromUtf8("　" ZT_DETAILS_LINK);
    RECT client{};
    GetClientRect(control, &client);
    const HDC dc = GetDC(control);
    const HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    auto measure = [dc](const std::wstring& text) {
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return static_cast<int>(size.cx);
    };
    int room = client.right - kStatusSlack;
    if (!report.details.empty()) room -= measure(link);
    std::wstring markup = zentavo::ui::ElideMiddle(zentavo::WideFromUtf8(report.line), room, measure);
    SelectObject(dc, oldFont);
    ReleaseDC(control, dc);
    // The link control reads "<a" as markup; a Windows path cannot hold "<" or ">", so the
    // paths in the line stay plain text.
    if (!report.details.empty()) markup += L"　<a>" + zentavo::WideFromUtf8(ZT_DETAILS_LINK) + L"</a>";
    SetWindowTextW(control, markup.c_str());
}

void CZentavoImageDecodeDlg::ShowFailureDetails() {
    if (m_failureDetails.empty()) return;
    if (!m_detailsView) {
        m_detailsView = CreateDialogParamW(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(m_hWnd, GWLP_HINSTANCE)),
                                           MAKEINTRESOURCEW(IDD_FAILURE_DETAILS), m_hWnd,
                                           [](HWND view, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
                                               if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
                                                   ShowWindow(view, SW_HIDE);
                                                   return TRUE;
                                               }
                                               return message == WM_INITDIALOG;
                                           },
                                           0);
    }
    SetDlgItemTextW(m_detailsView, IDC_FAILURE_LIST, WithCrLf(m_failureDetails).c_str());
    ShowWindow(m_detailsView, SW_SHOW);
}
