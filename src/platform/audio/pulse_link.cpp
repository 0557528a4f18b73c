/*
 * Wraps a PulseAudio main loop and context so that waits on the server end by a deadline.
 * `connect` and `waitFor` repeat the same cycle: test the outcome, then the stop flag and the
 * clock, then run one pass through `iterate`. `wait` builds on `waitFor` for a single operation.
 * Server callbacks run inside those passes, on the calling thread.
 */
#include "platform/audio/pulse_link.h"

#include <algorithm>

namespace sonvela::audio {
namespace {

// How long one pass of a wait sleeps at most, so a stop flag is seen soon.
constexpr auto kPass = std::chrono::milliseconds(50);

} // namespace

PulseLink::PulseLink(const char* clientName, const char* role) {
    m_loop = pa_mainloop_new();
    if (!m_loop)
        return;
    // A failed loop leaves the context null too, which the other methods test for.
    pa_proplist* properties = pa_proplist_new();
    if (role)
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, role);
    m_context = pa_context_new_with_proplist(pa_mainloop_get_api(m_loop), clientName, properties);
    pa_proplist_free(properties);
}

PulseLink::~PulseLink() {
    if (m_context) {
        // The callbacks go first, since disconnecting changes the context's state and would call
        // back into a user that may be half destroyed. The loop is freed last because the context
        // works through its API.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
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

void PulseLink::wakeup() {
    if (m_loop)
        pa_mainloop_wakeup(m_loop);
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
        // With 120 ms left and nothing happening, the passes sleep up to 50, 50 and 20 ms; under 1
        // ms rounds down to a poll that doesn't sleep.
        iterate(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(end - now), kPass));
    }
}

bool PulseLink::waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit,
                        const std::atomic<bool>* stop) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Tested before the connection and the clock, so a condition that already holds succeeds
        // even with a limit of zero.
        if (done())
            return true;
        if (!ready() || (stop && stop->load()))
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return false;
        iterate(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(end - now), kPass));
    }
}

bool PulseLink::wait(pa_operation* op, std::chrono::milliseconds limit, const std::atomic<bool>* stop) {
    if (!op)
        return false;
    waitFor([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, limit, stop);
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    // An operation given up on is cancelled, so its callback can't run later with a pointer into a
    // caller's stack that has gone.
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_operation_cancel(op);
    pa_operation_unref(op);
    return done;
}

} // namespace sonvela::audio
