/*
 * Keeps a setting's control, its last saved value and the service in step. A user's change reaches
 * commitState directly, through the debounce timer or by commit; it reads the control and saves a
 * value that differs, or keeps it as pending while another save is in flight. The answer goes to
 * saved, which may send the pending value next, or to rowSaveFailed, which puts the last saved
 * value back. All this works on a shared State that the callbacks hold weakly, so they can tell
 * when the row has been destroyed.
 */
#include "ui/settings/account_row.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <utility>

namespace sonvela::ui::settings {

struct AccountRow::State {
    format::SettingRow row;
    nlohmann::json lastSaved;
    // Set while a save is in flight and null otherwise; `pending` holds a value only during that
    // time.
    std::shared_ptr<Sending> sending;
    std::optional<nlohmann::json> pending;
    std::unique_ptr<RowControl> control;
    std::unique_ptr<ViewTimer> timer;
    std::shared_ptr<RowSaver> saver;
    RowResult result;
};

namespace {

using State = AccountRow::State;
using nlohmann::json;

std::optional<json> shownValue(const State& state) {
    const auto shown = state.control->shown();
    if (!shown)
        return std::nullopt;
    return readControl(state.row, *shown, state.lastSaved);
}

void showValue(State& state, const json& value) {
    state.control->show(writeControl(state.row, value));
}

void rowSaveFailed(State& state, const std::string& message) {
    spdlog::warn("settings: {} not saved ({})", state.row.key, message);
    state.sending.reset();
    // A newer value made meanwhile is dropped too, so the control goes back to what is known to be
    // saved and no further request follows.
    state.pending.reset();
    showValue(state, state.lastSaved);
    if (state.result)
        state.result("Couldn't save " + state.row.title + ": " + message, true);
}

void save(const std::shared_ptr<State>& state, json value);

void saved(const std::shared_ptr<State>& state, json confirmed) {
    // Copied while `sending` still points to it; the comparison with the control below needs it
    // after the reset.
    const json sent = state->sending->value;
    state->sending.reset();
    state->lastSaved = std::move(confirmed);
    if (state->pending) {
        json next = std::move(*state->pending);
        state->pending.reset();
        // Switch a toggle on, then off during the save: the answer confirms true, pending is
        // false, so a second save goes out and only its outcome is reported. Switch it on again
        // instead, and pending equals the confirmed value, so no request is needed.
        if (!sameValue(next, state->lastSaved)) {
            save(state, std::move(next));
            return;
        }
    }
    // The service may have adjusted the value (a clamped number); show it unless the user moved on.
    if (const auto shown = shownValue(*state); shown && sameValue(*shown, sent))
        showValue(*state, state->lastSaved);
    if (state->result)
        state->result(state->row.title + " saved", false);
}

void save(const std::shared_ptr<State>& state, json value) {
    // Built before `sending` is set, so a request that cannot be made leaves no save marked as in
    // flight.
    auto request = state->saver->request(state->row, value);
    if (!request) {
        rowSaveFailed(*state, request.error().message);
        return;
    }
    // Shared by the State and the answer's callback: the row's destructor can leave a follow-up
    // request in it, and the callback can still read that after the State has gone.
    auto sending = std::make_shared<Sending>(Sending{value, std::nullopt});
    state->sending = sending;
    std::weak_ptr<State> weak = state;
    auto saver = state->saver;
    saver->send(std::move(request).value(), state->row, std::move(value),
                [weak, sending, saver](Result<json> answer) {
                    if (auto alive = weak.lock()) {
                        // Compares identity, not content, so only the answer to the current save
                        // may change the row.
                        if (alive->sending != sending)
                            return;
                        if (answer)
                            saved(alive, std::move(answer).value());
                        else
                            rowSaveFailed(*alive, answer.error().message);
                        return;
                    }
                    // The page has gone: only what the Sending holds is left to do.
                    if (sending->request)
                        saver->post(std::move(*sending->request));
                });
}

void commitState(const std::shared_ptr<State>& state) {
    // This commit covers a debounce still waiting, which would otherwise fire later and commit
    // again.
    if (state->timer)
        state->timer->stop();
    auto value = shownValue(*state);
    if (!value)
        return;
    if (state->sending) {
        // Replaces an older pending value, so of several changes made during one save only the
        // last is kept.
        state->pending = std::move(*value);
        return;
    }
    if (!sameValue(*value, state->lastSaved))
        save(state, std::move(*value));
}

// nlohmann::json stores a parsed non-negative integer as unsigned but one made from an int as
// signed, so a slider's 5 and the service's 5 differ in type. With a float on either side both are
// compared as double, and 3 equals 3.0.
bool sameNumber(const json& a, const json& b) {
    if (a.is_number_float() || b.is_number_float())
        return a.get<double>() == b.get<double>();
    if (a.is_number_unsigned() && b.is_number_unsigned())
        return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    if (a.is_number_unsigned() || b.is_number_unsigned()) {
        const auto& u = a.is_number_unsigned() ? a : b;
        const auto& s = a.is_number_unsigned() ? b : a;
        // Without the sign test, -1 would convert to 18446744073709551615 and match that unsigned
        // number.
        return s.get<std::int64_t>() >= 0 &&
               static_cast<std::uint64_t>(s.get<std::int64_t>()) == u.get<std::uint64_t>();
    }
    return a.get<std::int64_t>() == b.get<std::int64_t>();
}

} // namespace

bool sameValue(const json& a, const json& b) {
    // Numbers are settled before the type test, which would call 5 and 5.0 different.
    if (a.is_number() && b.is_number())
        return sameNumber(a, b);
    if (a.type() != b.type())
        return false;
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameValue(a[i], b[i]))
                return false;
        return true;
    }
    // With equal sizes, finding each key of `a` in `b` is enough; the order of keys plays no part,
    // unlike the order in arrays.
    if (a.is_object()) {
        if (a.size() != b.size())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !sameValue(*it, *other))
                return false;
        }
        return true;
    }
    return a == b;
}

json readControl(const format::SettingRow& row, const ControlState& shown, const json& lastSaved) {
    using Kind = format::SettingKind;
    switch (row.kind) {
    case Kind::Toggle:
        return shown.checked;
    case Kind::Choice:
        if (shown.selection >= 0 && static_cast<std::size_t>(shown.selection) < row.options.size())
            return row.options[static_cast<std::size_t>(shown.selection)];
        // With nothing valid selected the last saved value is returned, so a commit sees no
        // difference and sends nothing.
        return lastSaved;
    case Kind::Slider:
        return shown.position;
    case Kind::Number:
        // An unreadable number is never sent; the typed text stays in the box.
        return format::parseNumber(shown.text).value_or(lastSaved);
    case Kind::Text:
        return shown.text;
    case Kind::Unsupported:
        break;
    }
    return lastSaved;
}

ControlState writeControl(const format::SettingRow& row, const json& value) {
    using Kind = format::SettingKind;
    ControlState state;
    switch (row.kind) {
    case Kind::Toggle:
        state.checked = value.is_boolean() && value.get<bool>();
        break;
    case Kind::Choice:
        state.selection = format::choiceIndex(row, value);
        break;
    case Kind::Slider: {
        const auto low = static_cast<long long>(std::trunc(row.min.value_or(0)));
        const auto high = static_cast<long long>(std::trunc(row.max.value_or(0)));
        long long position = low;
        if (value.is_number()) {
            const double number = value.get<double>();
            // The limit keeps llround within its range, and the finite test drops NaN and
            // infinity. With a range of 0 to 10, 7.5 gives 8, and 12 is pulled back to 10 below.
            position = std::isfinite(number) && std::fabs(number) < 9e15 ? std::llround(number) : low;
        }
        // A slider cannot show a value outside its range.
        if (position > high)
            position = high;
        // Checked last, so the minimum wins when no maximum is given and 0 stands for it: a
        // minimum of 5 then gives 5.
        if (position < low)
            position = low;
        state.position = static_cast<int>(position);
        break;
    }
    case Kind::Number:
        state.text = value.is_number() ? value.dump() : std::string();
        break;
    case Kind::Text:
        state.text = value.is_string() ? value.get<std::string>() : std::string();
        break;
    case Kind::Unsupported:
        break;
    }
    return state;
}

AccountRow::AccountRow(format::SettingRow row, std::unique_ptr<RowControl> control,
                       std::shared_ptr<RowSaver> saver, const RowTimerFactory& timers, RowResult result)
    : m_state(std::make_shared<State>()) {
    m_state->row = std::move(row);
    m_state->control = std::move(control);
    m_state->saver = std::move(saver);
    m_state->result = std::move(result);
    // The State owns the timer, so a strong reference in the timer's callback would form a cycle
    // and neither would be freed.
    std::weak_ptr<State> weak = m_state;
    if (timers)
        m_state->timer = timers([weak] {
            if (auto state = weak.lock())
                commitState(state);
        });
    // A value the control cannot show (an option not in the list, a fraction on a slider) is
    // normalised here and does not count as a change.
    m_state->lastSaved = m_state->row.value;
    // A slider given 7.5 shows 8, and reading it back makes 8 the last saved value, so closing the
    // page untouched sends nothing.
    showValue(*m_state, m_state->lastSaved);
    if (auto shown = shownValue(*m_state))
        m_state->lastSaved = std::move(*shown);
}

AccountRow::~AccountRow() {
    auto& state = *m_state;
    if (state.timer)
        state.timer->stop();
    // Reads the control rather than `pending`, so a choice still waiting for the timer and text
    // not yet committed count as well.
    const auto value = shownValue(state);
    if (!value)
        return;
    if (state.sending) {
        // Sent when the save in flight completes, whether or not the page is still there.
        if (!sameValue(*value, state.sending->value))
            if (auto request = state.saver->request(state.row, *value))
                state.sending->request = std::move(request).value();
        return;
    }
    if (!sameValue(*value, state.lastSaved))
        if (auto request = state.saver->request(state.row, *value))
            state.saver->post(std::move(request).value());
}

const format::SettingRow& AccountRow::row() const {
    return m_state->row;
}

const nlohmann::json& AccountRow::lastSaved() const {
    return m_state->lastSaved;
}

bool AccountRow::saving() const {
    return m_state->sending != nullptr;
}

void AccountRow::changed() {
    using Kind = format::SettingKind;
    switch (m_state->row.kind) {
    case Kind::Toggle:
        commitState(m_state);
        break;
    case Kind::Choice:
    case Kind::Slider:
        if (m_state->timer)
            m_state->timer->start(kSaveDelay, true);
        else
            commitState(m_state);
        break;
    default:
        break;
    }
}

void AccountRow::commit() {
    commitState(m_state);
}

} // namespace sonvela::ui::settings
