#pragma once
// A page's voice takes: a conversation's voice messages and a voxlet's audio comments go through this
// one piece. A take just recorded is kept (app::KeptTakes) before it goes, a failed one stays kept,
// beside any other, until it is sent or the member throws it away, and one page sends one take at a
// time. A send runs to its end even when its page goes first: the page hears the outcome while it
// stands, and otherwise a failure is said here. A post whose answer is late is looked for before it
// counts as failed, as a text's is.

#include "context/kept_takes.h"
#include "core/result.h"
#include "core/signal.h"
#include "ui/feeds/view_timer.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace sonvela::app {
struct AppContext;
}
namespace kit {
class Replies;
}

namespace sonvela::ui {

/// `Reply` is the service's answer to a posted take: `sdk::models::MessageSuccessResponse` for a
/// conversation (place: its id in decimal), `sdk::models::CommentSuccessResponse` for a voxlet (place:
/// its public id).
template <typename Reply> class PageTakes {
public:
    struct Hooks {
        std::function<bool()> recording;   ///< the page records a take now
        std::function<bool()> busy;        ///< a send of the page, text or voice, is out
        std::function<void(bool)> sending; ///< the page's own take send starts (true) or ends (false)
        /// The service took a take that answered `parent` (when set): the page shows it.
        std::function<void(Reply, const std::optional<std::string>& parent)> posted;
        std::function<void()> changed; ///< what is kept for the page changed: show or hide its commands
        /// What the service held of the place as the page last read it; none before it has read.
        std::function<std::optional<app::SendMark>()> mark;
        TimerFactory timers; ///< what the looks wait on; empty: the toolkit's
    };

    /// `replies` belongs to the page: its outcomes reach the page only while it stands.
    PageTakes(app::AppContext& context, std::string place, kit::Replies& replies, Hooks hooks);

    /// Sends the take just recorded (its id in the kept store, from `VoiceClip::release`); while a
    /// send of the page is out it stays kept, and is said so, for "again".
    void sendNew(std::uint64_t id, double seconds, std::optional<std::string> parent);
    /// Sends the oldest kept take of the page again.
    void sendAgain();
    /// Throws the oldest kept take of the page away, with its recording.
    void discardKept();
    /// Kept takes of the page waiting to be sent again.
    std::size_t waiting() const;

private:
    void send(std::uint64_t id);
    std::string owner() const;
    void say(const std::string& text, int mode) const;

    app::AppContext& m_context;
    std::string m_place;
    kit::Replies& m_replies;
    Hooks m_hooks;
    Connection m_changed;
};

} // namespace sonvela::ui
