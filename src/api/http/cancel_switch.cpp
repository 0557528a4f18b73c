#include "api/http/cancel_switch.h"

namespace sonvela::http {

void CancelSwitch::cancel() {
    std::lock_guard lock(m_mutex);
    if (m_cancelled)
        return;
    m_cancelled = true;
    for (auto& wake : m_wakes)
        wake();
}

bool CancelSwitch::cancelled() const {
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

CancelSwitch::Watch::Watch(CancelSwitch& owner, std::function<void()> wake) : m_owner(owner) {
    std::lock_guard lock(owner.m_mutex);
    m_at = owner.m_wakes.insert(owner.m_wakes.end(), std::move(wake));
}

CancelSwitch::Watch::~Watch() {
    // Under the switch's lock, so a wake never runs on a watcher that is going away.
    std::lock_guard lock(m_owner.m_mutex);
    m_owner.m_wakes.erase(m_at);
}

} // namespace sonvela::http
