#pragma once
// A text sent from a message or comment box is kept on disk from the press until the service
// answers for it: first as sent but not yet gone out, then with the mark of what the service held,
// and only then does the post go. A crash at any moment leaves either a text a later start gives
// back to its box (it never went out) or one that start settles with a look (it may have gone), so
// the text is neither lost nor sent twice.

#include "context/app_context.h"
#include "context/kept_takes.h"
#include "ui/sending/checked_send.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace sonvela::ui {

/// Sends `request`, which carries `text`, and settles the text's record by the answer: gone once
/// the service holds it, else given back to its box in the store (before what was typed since), so
/// a page that still stands puts it back into its box as the store has it. `done` hears the answer
/// on the UI thread, also once the page has gone, while the store is there.
template <typename Reply>
void sendKeptText(app::AppContext& context, app::KeptText text, sdk::Request request, SendWatch watch,
                  MarkedLook<Reply> look, std::function<void(Result<Reply>)> done) {
    const std::weak_ptr<app::KeptTakes> store = app::KeptTakes::weakOf(context);
    text.mark.reset();
    const auto id = app::KeptTakes::of(context).sendingText(std::move(text));
    auto finish = [store, id, done = std::move(done)](Result<Reply> reply) mutable {
        const auto kept = store.lock();
        if (!kept)
            return;
        kept->settleText(id, reply.ok());
        done(std::move(reply));
    };
    StillWanted stillWanted = [store, id] {
        const auto kept = store.lock();
        return kept && kept->findText(id) != nullptr;
    };
    auto post = [ctx = &context, store, id, request = std::move(request), watch = std::move(watch),
                 since = std::move(look.since), stillWanted,
                 finish = std::move(finish)](Result<app::SendMark> mark) mutable {
        const auto kept = store.lock();
        if (!kept)
            return;
        if (!mark.ok()) { // nothing went out
            finish(Result<Reply>(mark.error()));
            return;
        }
        auto sendNow = [ctx, request = std::move(request), watch = std::move(watch), stillWanted,
                        look = since(mark.value()), finish = std::move(finish)](Result<Unit>) mutable {
            sendChecked<Reply>(*ctx, std::move(request), std::move(watch), std::move(stillWanted),
                               std::move(look), std::move(finish));
        };
        kept->textPosting(id, mark.value(), std::move(sendNow));
    };
    withMark(look, std::move(post));
}

} // namespace sonvela::ui
