#pragma once
// A set of menu commands: which ids it serves, what each does, and the enabled and checked state the
// toolkit asks for when a menu opens. The main window has its own groups, and a page may bring one
// (the main window asks the current page first). Kept free of the toolkit, so the handlers' logic is
// tested without a display.

#include <optional>

namespace kit {

/// What an item shows; computed from live state each time it is asked.
struct CommandState {
    bool enabled = true;
    std::optional<bool> checked; ///< set only for check items
};

/// The state of a normal item that is enabled only while `on` holds.
inline CommandState enabledWhen(bool on) {
    CommandState state;
    state.enabled = on;
    return state;
}

class CommandGroup {
public:
    virtual ~CommandGroup() = default;
    /// Whether this group has a handler for the id (its menu item is then shown).
    virtual bool handles(int id) const = 0;
    /// Runs the command; called only for ids the group handles.
    virtual void run(int id) = 0;
    virtual CommandState state([[maybe_unused]] int id) const { return {}; }
};

} // namespace kit
