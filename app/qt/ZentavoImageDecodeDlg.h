// The main window: size box, the mark's checkbox and button, instructions, results button,
// progress bar, maker link; every drop of files and folders onto it becomes one batch run.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qt/BatchQueue.h"
#include "shared/batch_report.h"
#include "shared/dialog_texts.h"
#include "batch/batch_run.h"

namespace zentavo::app {
class FolderShower;
}
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

// Output root of the last batch whose conversion loop ran; empty from start and while a drop
// is being taken up. GUI thread only.
extern std::string g_strResultDir;

class CZentavoImageDecodeDlg : public QDialog {
    Q_OBJECT

public:
    using UrlOpener = std::function<void(const QUrl&)>;

    // Address the maker link opens; the one place it is written.
    static constexpr const char* kMakerUrl = ZT_MAKER_URL;

    // Builds the window with all controls; the size box shows "1000", the mark's box is
    // unticked, the results button has the focus. `parent` is normally none.
    explicit CZentavoImageDecodeDlg(QWidget* parent = nullptr);
    // Stops a running batch and waits for its images in flight (their files end complete or
    // absent); drops still waiting are not run.
    ~CZentavoImageDecodeDlg() override;

    // Closing the window by any way (Esc, close box, Enter in the size box, window manager,
    // session end) also drops the waiting drops and stops the running batch.
    void done(int result) override;

    // Replaces the way folders and web addresses are opened (by default folders are shown in the
    // file manager, FileManager.h, and web addresses go to QDesktopServices).
    void SetUrlOpener(UrlOpener opener);

    // The mark's checkbox was clicked: ticking it when the kept settings name no usable mark
    // opens the mark dialog, after which it stays ticked only if a usable mark is kept then.
    void OnBnClickedMarkCheck(bool checked);
    // Opens the mark dialog ("确定" keeps its settings for this and later starts).
    void OnBnClickedMarkButton();

    // Shows g_strResultDir in the file manager (never runs a batch on it); does nothing while it
    // is empty. When nothing can show it, the status line says where it is.
    void OnBnClickedViewResults();
    // Opens the address of the clicked link.
    void OnNMClickMakerLink(const QString& href);
    // Takes one drop (local paths in drop order). It runs at once when no batch is running,
    // otherwise after the drops before it; the size box is read when it starts.
    void OnDropFiles(std::vector<std::string> paths);
    // Takes the paths named at start as one drop. Those that name nothing are left out and named
    // in the status line, ahead of that batch's own report; when none is left, nothing runs.
    void OnStartPaths(std::vector<std::string> paths);

    // Puts `text` into the size box as if typed (a listed size is selected); batches that start
    // later read it.
    void SetMaxSideText(const QString& text);

    bool IsBatchRunning() const { return m_batches->IsRunning(); }
    // Number of drops waiting behind the running batch.
    std::size_t PendingDrops() const { return m_batches->Pending(); }

signals:
    void batchStarted();
    void batchFinished();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Enter or Space on the focused maker link opens it; Enter on the focused results button
    // clicks it. The window has no default button, so Enter elsewhere clicks nothing.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();
    void CreateControls();
    void FillSizeBox();
    void OnBatchStarting();
    void OnBatchStart(std::size_t total);
    void OnImageDone(std::size_t finished);
    void OnBatchDone(const zentavo::BatchResult& result, bool marked);
    void OnBatchRefused(const std::string& line);
    // The mark of a batch being taken up: none while the box is unticked.
    bool MarkForBatch(std::shared_ptr<const zentavo::Mark>* mark, std::string* refusal) const;
    void ShowReport(const zentavo::ui::BatchReport& report);
    void ShowFailureDetails();

    zentavo::app::FolderShower* m_folders;
    UrlOpener m_openUrl;
    QString m_failureDetails;
    // Start paths that name nothing, until the report of the batch of the others is shown.
    std::vector<std::string> m_missingStartPaths;

    QComboBox* m_maxSide = nullptr;
    QCheckBox* m_markCheck = nullptr;
    QPushButton* m_markButton = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_viewResults = nullptr;
    QLabel* m_makerLink = nullptr;
    QLabel* m_status = nullptr;
    QDialog* m_detailsView = nullptr;
    // Last member: destroyed first, while the controls its signals reach still exist.
    std::unique_ptr<zentavo::app::BatchQueue> m_batches;
};
