// The drops of the dialog, run one batch at a time off the GUI thread, in the order they came.
#pragma once

#include <QFutureWatcher>
#include <QObject>

#include <cstddef>
#include <functional>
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
    // `sizeText` gives the size box's text; it is asked when a drop is taken up.
    explicit BatchQueue(std::function<std::string()> sizeText, QObject* parent = nullptr);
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
    // The batch ended (converted, failed or stopped); the next drop, if any, starts after this.
    void batchDone(const zentavo::BatchResult& result);

private:
    void StartNext();
    void OnFinished();

    std::function<std::string()> m_sizeText;
    zentavo::ui::DropQueue m_drops;  // running from the start of a batch until its batchDone
    QFutureWatcher<BatchResult> m_watcher;
};

}  // namespace zentavo::app
