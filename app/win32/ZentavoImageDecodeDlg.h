// The main window on Windows: the dialog of template IDD_ZENTAVOIMAGEDECODE_DIALOG. Every drop
// onto it becomes one batch, run on a thread of its own while the window keeps painting.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shared/batch_report.h"
#include "batch/batch_run.h"
#include "shared/drop_queue.h"

class CZentavoImageDecodeDlg {
public:
    // Shows the dialog modally until it is closed (Esc, the close box, Enter in the size box),
    // with `maxSide` in the size box when given and `paths` run at once as one drop; `unread`
    // names items of that drop without a file-system path, told in its report as not read.
    static void DoModal(HINSTANCE instance, const std::optional<std::string>& maxSide,
                        std::vector<std::string> paths, std::vector<std::string> unread = {});

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    void OnInitDialog();
    // Widens the controls whose text is wider than the template made them at this display
    // scaling, so every text shows whole.
    void FitControlsToTexts();
    // "加水印" clicked: unticks it, or ticks it once a usable mark is kept (asking for one first).
    void OnMarkCheck();
    // Runs the paths given at start as one drop; those that name nothing are told in the status line.
    void OnStartPaths(std::vector<std::string> paths);
    void OnDropFiles(HDROP drop);
    void OnClose(int command);
    LRESULT OnNotify(const NMHDR* header);
    void StartNextBatch();
    void OnBatchDone();
    // `report` with what was wrong with the start items (missing, not read) put in front.
    zentavo::ui::BatchReport StartReport(zentavo::ui::BatchReport report, bool ran) const;
    void ShowReport(const zentavo::ui::BatchReport& report);
    void ShowFailureDetails();
    void SetProgressRange(std::size_t total);

    HWND m_hWnd = nullptr;
    HICON m_hIcon = nullptr;
    std::optional<std::string> m_startMaxSide;
    std::vector<std::string> m_startPaths;
    std::vector<std::string> m_missingStartPaths;  // named at start, naming nothing; told with the first batch
    std::vector<std::string> m_unreadStartItems;   // given at start without a file-system path; likewise
    std::string m_strResultDir;  // output root of the last batch whose conversion loop ran
    std::string m_failureDetails;
    HWND m_detailsView = nullptr;
    zentavo::ui::DropQueue m_drops;
    std::thread m_worker;                         // the running batch
    std::optional<zentavo::BatchResult> m_result;  // written by the worker, read after joining it
    bool m_marked = false;                         // the running batch stamps the mark
};
