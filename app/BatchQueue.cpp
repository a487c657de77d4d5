#include "BatchQueue.h"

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

BatchQueue::BatchQueue(std::function<std::string()> sizeText, QObject* parent)
    : QObject(parent), m_sizeText(std::move(sizeText)) {
    connect(&m_watcher, &QFutureWatcher<BatchResult>::finished, this, &BatchQueue::OnFinished);
}

BatchQueue::~BatchQueue() {
    StopAll();
    m_watcher.waitForFinished();
}

void BatchQueue::Add(std::vector<std::string> paths) {
    m_pending.push_back(std::move(paths));
    if (!IsRunning())
        StartNext();
}

void BatchQueue::StopAll() {
    m_pending.clear();
    m_stop.request_stop();
}

void BatchQueue::StartNext() {
    if (m_pending.empty())
        return;
    std::vector<std::string> paths = std::move(m_pending.front());
    m_pending.pop_front();
    emit batchStarting();
    const std::string sizeText = m_sizeText();
    m_stop = std::stop_source();
    BatchOptions options;
    options.stop = m_stop.get_token();
    m_running = true;
    // Why a thread: a batch takes minutes, and the window must keep painting and taking drops.
    m_watcher.setFuture(QtConcurrent::run([this, paths = std::move(paths), sizeText, options] {
        QueuedProgress progress(this);
        return RunBatch(paths, sizeText, progress, options);
    }));
}

void BatchQueue::OnFinished() {
    const BatchResult result = m_watcher.result();
    m_running = false;
    emit batchDone(result);
    StartNext();
}

}  // namespace zentavo::app
