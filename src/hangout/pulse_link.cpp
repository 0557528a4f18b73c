/*
 * Drives a PulseAudio context with a hand-stepped main loop, so the loop advances only while some
 * thread is inside iterate. connect and wait both repeat the same cycle: look at the state, check
 * the stop flag and the deadline, then run one short pass. Nothing here takes a lock, so one link
 * belongs to one thread at a time, apart from the atomic stop flag.
 */
#include "hangout/pulse_link.h"

#include <algorithm>

namespace sonvela::hangout {

PulseLink::PulseLink(const char* clientName) {
    m_loop = pa_mainloop_new();
    if (m_loop)
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), clientName);
}

PulseLink::~PulseLink() {
    // The context works through the loop's API, so it has to go before the loop is freed.
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    if (m_loop)
        pa_mainloop_free(m_loop);
}

void PulseLink::iterate(std::chrono::milliseconds limit) {
    if (!m_loop)
        return;
    if (pa_mainloop_prepare(m_loop,
                            int(std::chrono::duration_cast<std::chrono::microseconds>(limit).count())) < 0)
        return;
    if (pa_mainloop_poll(m_loop) < 0)
        return;
    pa_mainloop_dispatch(m_loop);
}

bool PulseLink::ready() const {
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

int PulseLink::error() const {
    return m_context ? pa_context_errno(m_context) : PA_ERR_INTERNAL;
}

PulseLink::Connect PulseLink::connect(std::chrono::milliseconds limit, const std::atomic<bool>* stop) {
    if (!m_context || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return Connect::Failed;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            return Connect::Ready;
        if (!PA_CONTEXT_IS_GOOD(state))
            return Connect::Failed;
        if (stop && stop->load())
            return Connect::Stopped;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return Connect::TimedOut;
        // A pass waits 50 ms at most, so a stop is noticed about that soon; with 20 ms left it
        // waits 20.
        iterate(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(end - now),
                         std::chrono::milliseconds(50)));
    }
}

bool PulseLink::wait(pa_operation* op, std::chrono::milliseconds limit, const std::atomic<bool>* stop) {
    if (!op)
        return false;
    const auto end = std::chrono::steady_clock::now() + limit;
    bool done = false;
    for (;;) {
        // The state is read before the deadline, so an answer that came in the last pass still
        // counts.
        if (pa_operation_get_state(op) != PA_OPERATION_RUNNING) {
            done = pa_operation_get_state(op) == PA_OPERATION_DONE;
            break;
        }
        if (!ready() || (stop && stop->load()) || std::chrono::steady_clock::now() >= end)
            break;
        iterate(std::chrono::milliseconds(50));
    }
    // Once cancelled, the operation's callback can't run later on data the caller has already let
    // go.
    if (!done)
        pa_operation_cancel(op);
    pa_operation_unref(op);
    return done;
}

} // namespace sonvela::hangout
