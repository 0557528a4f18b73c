#include "kit/reload_gate.h"

#include "kit/replies.h"

#include <utility>

namespace kit {

struct ReloadGate::State {
    Start start;
    bool inFlight = false;
    bool waiting = false;

    static void begin(const std::shared_ptr<State>& self);
    static void ended(const std::shared_ptr<State>& self) {
        self->inFlight = false;
        if (self->waiting) {
            self->waiting = false;
            begin(self);
        }
    }
};

struct ReloadGate::Flight {
    std::weak_ptr<State> state;
    Flight(const Flight&) = delete;
    Flight& operator=(const Flight&) = delete;
    explicit Flight(std::weak_ptr<State> owner) : state(std::move(owner)) {}
    // The last copy may go on a worker (an answer dropped for a closed page) or inside the answer's own task;
    // the end is always handled in a task of its own on the UI thread.
    ~Flight() {
        detail::postToUi([owner = std::move(state)] {
            if (auto self = owner.lock())
                State::ended(self);
        });
    }
};

void ReloadGate::State::begin(const std::shared_ptr<State>& self) {
    self->inFlight = true;
    self->start(Ticket(std::make_shared<Flight>(self)));
}

ReloadGate::ReloadGate(Start start) : m_state(std::make_shared<State>()) {
    m_state->start = std::move(start);
}

ReloadGate::~ReloadGate() = default;

void ReloadGate::request() {
    if (m_state->inFlight) {
        m_state->waiting = true;
        return;
    }
    State::begin(m_state);
}

bool ReloadGate::inFlight() const {
    return m_state->inFlight;
}

bool ReloadGate::waiting() const {
    return m_state->waiting;
}

} // namespace kit
