#pragma once
// One list's reloads from the start: at most one on its way and one waiting behind it. Every reload
// asked for while one is on its way becomes that single waiting one, so a burst of live events costs
// two requests instead of one per event and leaves the workers free for the member's own actions.

#include <functional>
#include <memory>
#include <utility>

namespace kit {

class ReloadGate {
    struct Flight;

public:
    /// Marks the reload on its way. Copy it into the answer's callback: when its last copy goes (the
    /// answer handled, or the request dropped unanswered) the reload has ended, and the waiting one,
    /// if any, starts on the UI thread.
    class Ticket {
    public:
        Ticket() = default;
        /// Only a gate can make a flight, so only a gate makes a live ticket.
        explicit Ticket(std::shared_ptr<Flight> flight) : m_flight(std::move(flight)) {}

    private:
        std::shared_ptr<Flight> m_flight;
    };
    /// Sends one reload, keeping the ticket until its answer has been handled.
    using Start = std::function<void(Ticket)>;

    explicit ReloadGate(Start start);
    /// A reload still on its way ends quietly; nothing waiting starts.
    ~ReloadGate();
    ReloadGate(const ReloadGate&) = delete;
    ReloadGate& operator=(const ReloadGate&) = delete;

    /// Starts a reload now when none is on its way, else makes sure one follows it. UI thread only.
    void request();
    bool inFlight() const;
    bool waiting() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace kit
