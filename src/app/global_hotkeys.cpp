/*
 * Keeps a table of actions with their key combinations and turns a press into a call of the action
 * callback. A row's position in m_states ties everything together: it indexes m_registered and,
 * added to kHotkeyIdBase, forms the id given to the grabber. Presses arrive by two paths, from the
 * grabber while the program is in the back and from takeKey while it is in front, and both end in
 * onHotkey. Changes go through rebind or resetToDefault, which release the old grab, try the new
 * one, save and then call onChanged.
 */
#include "app/global_hotkeys.h"

#include <spdlog/spdlog.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/defs.h>
#include <wx/window.h>

namespace sonvela::app {

// takeKey compares wx modifiers with stored bindings bit by bit, so the two sets of flags must
// have equal values.
static_assert(kHotkeyAlt == wxMOD_ALT && kHotkeyCtrl == wxMOD_CONTROL && kHotkeyShift == wxMOD_SHIFT &&
              kHotkeyWin == wxMOD_WIN);
// Key codes are kept as plain numbers and compared with those of wx key events; a toolkit with
// other values fails to compile here.
static_assert(WXK_F1 == 340 && WXK_LEFT == 314 && WXK_UP == 315 && WXK_RIGHT == 316 && WXK_DOWN == 317 &&
              WXK_HOME == 313 && WXK_END == 312 && WXK_PAGEUP == 366 && WXK_PAGEDOWN == 367 &&
              WXK_INSERT == 322 && WXK_DELETE == 127 && WXK_SPACE == 32);

namespace {

wxString key(const HotkeyState& state, const char* value) {
    return wxString::FromUTF8(hotkeyConfigPath(state.configKey, value));
}

HotkeyBinding defaultBinding(const HotkeyDefinition& row) {
    // The defaults are fixed texts of the table and always parse.
    return parseBinding(row.defaultKeys).value_or(HotkeyBinding{});
}

// Null leaves the object without a grabber: bindings can still be read, changed and saved, but
// nothing is grabbed.
std::unique_ptr<platform::KeyGrabber> x11Grabber(platform::KeyGrabber::Pressed pressed) {
    if (!GlobalHotkeys::supported())
        return nullptr;
    return platform::openX11KeyGrabber(std::move(pressed));
}

} // namespace

wxString displayText(const HotkeyBinding& binding) {
    return wxString::FromUTF8(displayLabel(binding));
}

GlobalHotkeys::GlobalHotkeys(wxWindow* window, ActionCallback callback)
    : GlobalHotkeys(window, std::move(callback), x11Grabber) {}

GlobalHotkeys::GlobalHotkeys(wxWindow*, ActionCallback callback, const GrabberFactory& makeGrabber)
    : m_callback(std::move(callback)) {
    auto* config = wxConfigBase::Get();
    for (const auto& row : hotkeyDefinitions()) {
        // Rows are added in the order of the definitions and never moved or removed later, so
        // positions and the ids made from them stay fixed.
        HotkeyState state{row, {}, false, false};
        const wxString stored = config ? config->Read(key(state, "Keys"), wxString()) : wxString();
        const auto parsed = parseBinding(stored.utf8_string());
        // A stored value that is rejected stays as it is until the next save.
        state.binding = parsed && isValidBinding(*parsed) ? *parsed : defaultBinding(row);
        state.on = config ? config->ReadBool(key(state, "On"), row.defaultOn) : row.defaultOn;
        m_states.push_back(state);
    }
    // Must match m_states in size before the first registerAction, which writes to it by position.
    m_registered.assign(m_states.size(), false);

    if (makeGrabber) {
        // Presses come on the grabber's thread and are handled on the UI thread.
        m_grabber = makeGrabber(m_replies.wrap([this](int id) { onHotkey(id); }));
    }
    // Returns before any row is marked as failed: without a grabber no combination has been
    // refused.
    if (!m_grabber)
        return;
    for (std::size_t i = 0; i < m_states.size(); ++i)
        if (m_states[i].on)
            m_states[i].failed = !registerAction(i);
}

GlobalHotkeys::~GlobalHotkeys() {
    for (std::size_t i = 0; i < m_states.size(); ++i)
        unregisterAction(i);
    // Joins the grabber's thread, so no press is posted after this.
    m_grabber.reset();
}

bool GlobalHotkeys::supported() {
    return platform::x11DisplayAvailable();
}

std::size_t GlobalHotkeys::indexOf(GlobalAction action) const {
    for (std::size_t i = 0; i < m_states.size(); ++i)
        if (m_states[i].action == action)
            return i;
    // One past the last row means not found; callers compare it with the size.
    return m_states.size();
}

const HotkeyState& GlobalHotkeys::stateOf(GlobalAction action) const {
    // at() throws std::out_of_range for an action that has no row.
    return m_states.at(indexOf(action));
}

bool GlobalHotkeys::registerAction(std::size_t position) {
    const auto& binding = m_states[position].binding;
    // Position 2 gets the id 0xB002, and onHotkey subtracts the base to get back to 2.
    const int id = kHotkeyIdBase + static_cast<int>(position);
    const bool granted = m_grabber && m_grabber->grab(id, binding.modifiers, x11Keysym(binding.keyCode));
    // In front, the grab only asks whether the desktop gives the combination; it is held once the
    // program goes to the back.
    if (granted && m_inFront)
        m_grabber->release(id);
    m_registered[position] = granted;
    return granted;
}

void GlobalHotkeys::setInFront(bool inFront) {
    if (inFront == m_inFront || !m_grabber)
        return;
    // Set before the loop, so takeKey answers from the new state. Without a grabber this is never
    // reached, and takeKey keeps answering false.
    m_inFront = inFront;
    for (std::size_t i = 0; i < m_states.size(); ++i) {
        // Rows that are off or were refused hold no grab, so there is nothing to let go or take
        // again.
        if (!m_registered[i])
            continue;
        const int id = kHotkeyIdBase + static_cast<int>(i);
        if (inFront) {
            m_grabber->release(id);
            continue;
        }
        const auto& binding = m_states[i].binding;
        if (!m_grabber->grab(id, binding.modifiers, x11Keysym(binding.keyCode))) {
            // Another program took it while the program was in front.
            spdlog::warn("hotkeys: {} could not be taken again", acceleratorText(binding));
            // From here on the row is passed over, by takeKey too, until rebind or resetToDefault
            // registers it again.
            m_registered[i] = false;
            m_states[i].failed = true;
        }
    }
}

bool GlobalHotkeys::takeKey(int modifiers, int keyCode) {
    if (!m_inFront)
        return false;
    // Other modifier bits are masked out, since one extra bit would make the comparison with a
    // stored binding fail.
    const HotkeyBinding pressed{modifiers & (kHotkeyAlt | kHotkeyCtrl | kHotkeyShift | kHotkeyWin), keyCode};
    for (std::size_t i = 0; i < m_states.size(); ++i) {
        // Only granted rows match, so a combination the desktop refused does nothing in the
        // program's own windows either.
        if (m_registered[i] && m_states[i].binding == pressed) {
            onHotkey(kHotkeyIdBase + static_cast<int>(i));
            return true;
        }
    }
    return false;
}

void GlobalHotkeys::unregisterAction(std::size_t position) {
    if (!m_registered[position])
        return;
    if (m_grabber)
        m_grabber->release(kHotkeyIdBase + static_cast<int>(position));
    m_registered[position] = false;
}

void GlobalHotkeys::save(std::size_t position) {
    auto* config = wxConfigBase::Get();
    // Without a configuration the change still holds, but only until the program ends.
    if (!config)
        return;
    const auto& state = m_states[position];
    // Both values are written every time, also when they equal the defaults.
    config->Write(key(state, "Keys"), wxString::FromUTF8(acceleratorText(state.binding)));
    config->Write(key(state, "On"), state.on);
    config->Flush();
}

bool GlobalHotkeys::rebind(GlobalAction action, bool on, HotkeyBinding binding, std::string* error) {
    const auto position = indexOf(action);
    if (position >= m_states.size())
        return false;
    // A copy, not a reference, because the row is overwritten below and may have to be put back.
    const HotkeyState before = m_states[position];
    // Old and new combination share one id, so the old grab has to go before the new one is tried.
    unregisterAction(position);
    auto& state = m_states[position];
    state.binding = binding;
    state.on = on;
    state.failed = false;
    // Switching an action off, or having no grabber, skips the attempt, and the new values are
    // stored.
    if (on && m_grabber && !registerAction(position)) {
        if (error)
            *error = "Another program already uses " + displayLabel(binding) + ".";
        // Nothing has been saved yet, so restoring the row is enough. Its old grab was released
        // above and must be taken again; that can fail as well, and the row is then marked.
        state = before;
        if (state.on)
            state.failed = !registerAction(position);
        return false;
    }
    save(position);
    if (onChanged)
        onChanged();
    return true;
}

void GlobalHotkeys::resetToDefault(GlobalAction action) {
    const auto position = indexOf(action);
    if (position >= m_states.size())
        return;
    unregisterAction(position);
    auto& state = m_states[position];
    state.binding = defaultBinding(state);
    state.on = state.defaultOn;
    // Unlike in rebind, a refused default is not rolled back: it is kept and saved, with failed
    // set.
    state.failed = state.on && m_grabber && !registerAction(position);
    save(position);
    if (onChanged)
        onChanged();
}

const HotkeyState* GlobalHotkeys::findConflict(const HotkeyBinding& binding, GlobalAction except) const {
    for (const auto& state : m_states)
        if (state.action != except && state.binding == binding)
            return &state;
    // A match is returned as a pointer into m_states, which does not grow after construction, so
    // it stays valid as long as this object but shows later changes to the row.
    return nullptr;
}

void GlobalHotkeys::onHotkey(int id) {
    // Taken as unsigned, ids below the base wrap around and fall outside the table too.
    const auto position = static_cast<unsigned>(id - kHotkeyIdBase);
    if (position >= m_states.size())
        return;
    if (m_callback)
        m_callback(m_states[position].action);
}

} // namespace sonvela::app
