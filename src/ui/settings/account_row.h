#pragma once
// One server-defined setting on the account page, as a model that runs without controls: what the
// control shows goes in and out as a plain state, saves go through a saver that outlives the page,
// and the 400 ms debounce runs on an injected timer.

#include "core/result.h"
#include "sdk/request.h"
#include "text/settings_model.h"
#include "ui/feeds/view_timer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sonvela::ui::settings {

/// How long a choice or slider waits after the last change before it saves.
inline constexpr std::chrono::milliseconds kSaveDelay{400};

/// What a row's control shows, whichever kind it is.
struct ControlState {
    bool checked = false;
    int selection = -1;
    int position = 0;
    std::string text;

    bool operator==(const ControlState&) const = default;
};

/// The value a control shows; `lastSaved` when it shows nothing that can be sent.
nlohmann::json readControl(const format::SettingRow& row, const ControlState& shown,
                           const nlohmann::json& lastSaved);
/// What the control shows for `value`.
ControlState writeControl(const format::SettingRow& row, const nlohmann::json& value);
/// JSON values compared structurally, numbers by value across integer and floating-point forms.
bool sameValue(const nlohmann::json& a, const nlohmann::json& b);

/// The control under a row; writing it never counts as the user's change.
class RowControl {
public:
    virtual ~RowControl() = default;
    /// Empty once the control is gone.
    virtual std::optional<ControlState> shown() const = 0;
    virtual void show(const ControlState& state) = 0;
};

/// One save in flight, shared with its answer's callback: everything the follow-up needs once the
/// page has gone, so a late answer never reaches back into a row.
struct Sending {
    nlohmann::json value;
    std::optional<sdk::Request> request;
};

/// The service end of the rows' saves; it outlives the page.
class RowSaver {
public:
    virtual ~RowSaver() = default;
    /// The PUT or PATCH that saves `value`.
    virtual Result<sdk::Request> request(const format::SettingRow& row, const nlohmann::json& value) = 0;
    /// Sends a save; `done` gets the value the service confirmed, on the UI thread.
    virtual void send(sdk::Request request, const format::SettingRow& row, nlohmann::json sent,
                      std::function<void(Result<nlohmann::json>)> done) = 0;
    /// Fire and forget: a failure is only logged.
    virtual void post(sdk::Request request) = 0;
};

/// Makes the row's one-shot debounce timer.
using RowTimerFactory = std::function<std::unique_ptr<ViewTimer>(std::function<void()> onFire)>;
/// Shows and speaks a save's outcome; `interrupt` for failures.
using RowResult = std::function<void(const std::string& text, bool interrupt)>;

/// One setting row: the last confirmed value, at most one save in flight, the newest value made
/// meanwhile. Destroying it sends a value not yet saved, fire and forget.
class AccountRow {
public:
    AccountRow(format::SettingRow row, std::unique_ptr<RowControl> control, std::shared_ptr<RowSaver> saver,
               const RowTimerFactory& timers, RowResult result);
    ~AccountRow();
    AccountRow(const AccountRow&) = delete;
    AccountRow& operator=(const AccountRow&) = delete;

    const format::SettingRow& row() const;
    const nlohmann::json& lastSaved() const;
    bool saving() const;

    /// The user changed the control: a toggle saves at once, a choice or slider after the debounce,
    /// a text box waits for `commit` (Enter or leaving it).
    void changed();
    /// Saves what the control shows when it differs from the last saved value.
    void commit();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace sonvela::ui::settings
