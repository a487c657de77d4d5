// The rules of the drops a window takes: one batch at a time, later drops wait their turn in the
// order they came, and closing the window forgets the waiting ones and stops the running one.
// No threads and no toolkit here: the window runs each batch the way its toolkit does.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace zentavo::ui {

class DropQueue {
public:
    struct Drop {
        std::vector<std::string> paths;  // in drop order
        std::stop_token stop;            // the stop of this batch (see StopAll)
    };

    // Queues one drop. True when no batch runs: the caller then starts one with Next().
    bool Add(std::vector<std::string> paths);
    // Takes the oldest waiting drop off the queue and counts it as running until Finished();
    // none when none waits (and then nothing runs).
    std::optional<Drop> Next();
    // The running batch has ended. True when a drop waits: the caller starts it with Next().
    bool Finished();
    // Forgets the waiting drops and asks the running batch, if any, to stop; returns at once.
    // Drops added later run as usual.
    void StopAll();

    bool IsRunning() const { return m_running; }
    std::size_t Pending() const { return m_pending.size(); }

private:
    std::deque<std::vector<std::string>> m_pending;
    std::stop_source m_stop;  // of the running batch
    bool m_running = false;
};

}  // namespace zentavo::ui
