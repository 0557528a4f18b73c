#pragma once
// The one way a window hears back from work it started: a callback wrapped here runs on the UI
// thread and only while its owner lives, and of the callbacks made for one kind of reply (a reload,
// a page) only the newest runs, so an older answer that arrives late never overwrites a newer one.
// Every view panel owns one; a dialog holds one as a member.

#include "core/cancel_token.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace kit {

namespace detail {
/// What the wrapped callbacks of one owner share; read and written on the UI thread only.
struct ReplyState {
    std::thread::id uiThread = std::this_thread::get_id(); ///< owners are made on the UI thread
    bool live = true;
    std::vector<std::uint64_t> newest; ///< the generation of the newest callback per kind
};
/// Queues the task for the UI thread; dropped when there is no application to run it.
void postToUi(std::function<void()> task);
} // namespace detail

/// Runs the task now when called on the UI thread, else queues it for the UI thread: for work that
/// must happen there whether or not the window that asked for it still stands.
void runOnUi(std::function<void()> task);

class Replies {
public:
    Replies();
    /// Drops every callback not yet run.
    ~Replies();
    Replies(const Replies&) = delete;
    Replies& operator=(const Replies&) = delete;

    /// Cancelled when the owner goes: work that takes a token is skipped for a closed window.
    const sonvela::CancelToken& token() const { return m_token; }
    /// Whether wrapped callbacks still run.
    bool live() const { return m_state->live; }
    /// From here on no wrapped callback runs: the owner is leaving (a page popped off its stack).
    void drop();

    /// The callback, run on the UI thread while the owner lives; dropped afterwards.
    template <typename Callback> auto wrap(Callback callback) const {
        return Wrapped<Callback>{m_state, std::nullopt, 0, std::move(callback)};
    }

    /// As `wrap`, and only while no newer callback of the same kind was made: of two reloads, only the
    /// newer reply runs. `kind` is a small integer or an enumerator naming the kind of reply.
    template <typename Kind, typename Callback> auto latest(Kind kind, Callback callback) {
        const auto index = static_cast<std::size_t>(kind);
        auto& newest = m_state->newest;
        if (newest.size() <= index)
            newest.resize(index + 1, 0);
        return Wrapped<Callback>{m_state, index, ++newest[index], std::move(callback)};
    }

    /// Makes every callback of that kind made so far stale, as a newer request would.
    template <typename Kind> void supersede(Kind kind) {
        const auto index = static_cast<std::size_t>(kind);
        if (index < m_state->newest.size())
            ++m_state->newest[index];
    }

private:
    template <typename Callback> struct Wrapped {
        std::shared_ptr<detail::ReplyState> state;
        std::optional<std::size_t> kind;
        std::uint64_t generation = 0;
        Callback callback;

        bool current() const { return state->live && (!kind || state->newest[*kind] == generation); }

        template <typename... Args> void operator()(Args&&... args) {
            if (std::this_thread::get_id() == state->uiThread) {
                if (current())
                    callback(std::forward<Args>(args)...);
                return;
            }
            // Off the UI thread the arguments travel by value; the owner is checked when the task runs.
            auto values = std::make_shared<std::tuple<std::decay_t<Args>...>>(std::forward<Args>(args)...);
            detail::postToUi([self = *this, values]() mutable {
                if (self.current())
                    std::apply(self.callback, std::move(*values));
            });
        }
    };

    std::shared_ptr<detail::ReplyState> m_state;
    sonvela::CancelToken m_token;
};

} // namespace kit
