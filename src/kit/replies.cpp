/*
 * Tasks reach the UI thread through the application's pending events, and dropping an owner clears
 * a flag that its queued callbacks share and test when they run.
 */
#include "kit/replies.h"

#include <wx/app.h>
#include <wx/thread.h>

namespace kit {

namespace detail {

void postToUi(std::function<void()> task) {
    if (auto* app = wxTheApp)
        app->CallAfter(std::move(task));
}

} // namespace detail

void runOnUi(std::function<void()> task) {
    if (wxThread::IsMain())
        task();
    else
        detail::postToUi(std::move(task));
}

Replies::Replies() : m_state(std::make_shared<detail::ReplyState>()) {}

Replies::~Replies() {
    drop();
}

void Replies::drop() {
    m_state->live = false;
    m_token.cancel();
}

} // namespace kit
