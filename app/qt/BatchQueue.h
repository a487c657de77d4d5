// The drops of the dialog, run one batch at a time off the GUI thread, in the order they came.
#pragma once

#include <QFutureWatcher>
#include <QObject>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "shared/drop_queue.h"

namespace zentavo::app {

// Owns the waiting drops, the running batch and its stop request. Lives on the GUI thread; every
// signal is emitted there.
class BatchQueue : public QObject {
    Q_OBJECT

public:
    // Gives the mark of the drop being taken up in `*mark` (null for none) and returns true, or
    // returns false with the status line that says why the wanted mark cannot be used.
    using MarkSource = std::function<bool(std::shared_ptr<const Mark>* mark, std::string* refusal)>;

    // `sizeText` gives the size box's text, `mark` the mark; both are asked when a drop is taken
    // up. No `mark`: no drop is marked.
    explicit BatchQueue(std::function<std::string()> sizeText, MarkSource mark = {}, QObject* parent = nullptr);
    // Stops the running batch and waits for its images in flight; waiting drops are not run.
    ~BatchQueue() override;

    // Takes one drop (local paths in drop order): it runs at once when no batch is running,
    // otherwise after the drops before it.
    void Add(std::vector<std::string> paths);
    // Forgets the waiting drops and asks the running batch to stop; returns at once. The running
    // batch finishes its images in flight and then reports as usual.
    void StopAll();

    bool IsRunning() const { return m_drops.IsRunning(); }
    std::size_t Pending() const { return m_drops.Pending(); }

signals:
    // A drop is taken up; emitted before the size text is asked for.
    void batchStarting();
    // The scan found `total` images.
    void imagesFound(std::size_t total);
    // `finished` images of the batch are handled.
    void imageDone(std::size_t finished);
    // The batch ended (converted, failed or stopped); `marked` when its copies got the mark.
    // The next drop, if any, starts after this.
    void batchDone(const zentavo::BatchResult& result, bool marked);
    // The drop taken up did not run: its mark was wanted but cannot be used, as `line` says.
    // The next drop, if any, starts after this.
    void batchRefused(const std::string& line);

private:
    void StartNext();
    void Run(std::vector<std::string> paths, std::string sizeText, BatchOptions options);
    void OnFinished();

    std::function<std::string()> m_sizeText;
    MarkSource m_mark;
    bool m_runningMarked = false;
    zentavo::ui::DropQueue m_drops;  // running from the start of a batch until its batchDone
    QFutureWatcher<BatchResult> m_watcher;
};

}  // namespace zentavo::app
