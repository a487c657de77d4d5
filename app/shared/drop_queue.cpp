#include "shared/drop_queue.h"

#include <utility>

namespace zentavo::ui {

bool DropQueue::Add(std::vector<std::string> paths) {
    m_pending.push_back(std::move(paths));
    return !m_running;
}

std::optional<DropQueue::Drop> DropQueue::Next() {
    if (m_pending.empty()) {
        m_running = false;
        return std::nullopt;
    }
    Drop drop{std::move(m_pending.front()), {}};
    m_pending.pop_front();
    m_stop = std::stop_source();  // a stop asked of an earlier batch does not reach this one
    drop.stop = m_stop.get_token();
    m_running = true;
    return drop;
}

bool DropQueue::Finished() {
    m_running = false;
    return !m_pending.empty();
}

void DropQueue::StopAll() {
    m_pending.clear();
    m_stop.request_stop();
}

}  // namespace zentavo::ui
