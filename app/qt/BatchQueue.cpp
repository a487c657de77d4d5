#include "qt/BatchQueue.h"

#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace zentavo::app {

namespace {

// Passes the progress of a batch from its worker threads to the queue's thread.
class QueuedProgress final : public BatchProgress {
public:
    explicit QueuedProgress(BatchQueue* queue) : m_queue(queue) {}

    void OnStart(std::size_t total) override {
        QMetaObject::invokeMethod(
            m_queue, [q = m_queue, total] { emit q->imagesFound(total); }, Qt::QueuedConnection);
    }
    void OnImageDone(std::size_t finished, const std::string&, const Status&) override {
        QMetaObject::invokeMethod(
            m_queue, [q = m_queue, finished] { emit q->imageDone(finished); }, Qt::QueuedConnection);
    }

private:
    BatchQueue* m_queue;  // outlives the batch: its destructor waits for it
};

}  // namespace

BatchQueue::BatchQueue(std::function<std::string()> sizeText, MarkSource mark, QObject* parent)
    : QObject(parent), m_sizeText(std::move(sizeText)), m_mark(std::move(mark)) {
    connect(&m_watcher, &QFutureWatcher<BatchResult>::finished, this, &BatchQueue::OnFinished);
}

BatchQueue::~BatchQueue() {
    StopAll();
    m_watcher.waitForFinished();
}

void BatchQueue::Add(std::vector<std::string> paths) {
    if (m_drops.Add(std::move(paths)))
        StartNext();
}

void BatchQueue::StopAll() { m_drops.StopAll(); }

void BatchQueue::StartNext() {
    // A drop whose mark cannot be used ends at once; the next one is taken up in this loop.
    for (;;) {
        std::optional<ui::DropQueue::Drop> drop = m_drops.Next();
        if (!drop)
            return;
        emit batchStarting();
        const std::string sizeText = m_sizeText();
        BatchOptions options;
        options.stop = drop->stop;
        std::string refusal;
        if (m_mark && !m_mark(&options.mark, &refusal)) {
            m_drops.Finished();
            emit batchRefused(refusal);
            if (m_drops.IsRunning())  // a drop taken up while batchRefused was handled already runs
                return;
            continue;
        }
        m_runningMarked = options.mark != nullptr;
        Run(std::move(drop->paths), sizeText, std::move(options));
        return;
    }
}

void BatchQueue::Run(std::vector<std::string> paths, std::string sizeText, BatchOptions options) {
    // Why a thread: a batch takes minutes, and the window must keep painting and taking drops.
    m_watcher.setFuture(QtConcurrent::run([this, paths = std::move(paths), sizeText = std::move(sizeText),
                                           options = std::move(options)] {
        QueuedProgress progress(this);
        return RunBatch(paths, sizeText, progress, options);
    }));
}

void BatchQueue::OnFinished() {
    const BatchResult result = m_watcher.result();
    m_drops.Finished();
    emit batchDone(result, m_runningMarked);
    // A drop taken up while batchDone was handled already runs.
    if (!m_drops.IsRunning())
        StartNext();
}

}  // namespace zentavo::app
