/*
 * Builds the Account page and connects its controls to rows that save themselves. When the page
 * starts signed in, up to three requests go out; each answer fills one part of a shared Loaded,
 * and the last one triggers show, which builds the sections, the controls and an AccountRow for
 * each supported setting. From then on a control's event goes to its row, the row has the shared
 * ApiRowSaver build and send a request, and the outcome comes back through setResult. Loading is
 * tied to the page's cancel token while row saves are not, so closing the page stops the first and
 * not the second.
 */
#include "ui/settings/account_page.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/text_helpers.h"
#include "kit/view_panel.h"
#include "sdk/models/profile.h"
#include "sdk/models/settings.h"
#include "sdk/models/user_settings_response.h"
#include "sdk/requests/settings_requests.h"
#include "text/settings_model.h"
#include "ui/settings/account_actions.h"
#include "ui/settings/account_row.h"
#include "ui/settings/settings_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <spdlog/spdlog.h>

#include <memory>
#include <optional>
#include <vector>

namespace sonvela::ui {

namespace {

using nlohmann::json;
using settings::AccountRow;
using settings::ControlState;

/// A row's control as the model sees it; empty once the window has gone.
class WxRowControl final : public settings::RowControl {
public:
    WxRowControl(wxWindow* window, format::SettingKind kind) : m_window(window), m_kind(kind) {}

    std::optional<ControlState> shown() const override {
        wxWindow* window = m_window.get();
        // The weak reference empties itself when the window is destroyed, so a late commit gets no
        // state and ends without a save instead of reading a dead control.
        if (!window)
            return std::nullopt;
        ControlState state;
        // The window's real class picks the field to fill and the others keep their defaults.
        // Number and text rows share the text box branch; readControl tells them apart later by
        // the row's kind.
        if (auto* box = dynamic_cast<wxCheckBox*>(window))
            state.checked = box->GetValue();
        else if (auto* choice = dynamic_cast<wxChoice*>(window))
            state.selection = choice->GetSelection();
        else if (auto* slider = dynamic_cast<wxSlider*>(window))
            state.position = slider->GetValue();
        else if (auto* text = dynamic_cast<wxTextCtrl*>(window))
            state.text = text->GetValue().utf8_string();
        return state;
    }
    // Writing never raises a change event, so it is not taken for the user's change.
    void show(const ControlState& state) override {
        // Once the window has gone this is null, each cast below gives null too, and nothing is
        // written.
        wxWindow* window = m_window.get();
        if (auto* box = dynamic_cast<wxCheckBox*>(window))
            box->SetValue(state.checked);
        else if (auto* choice = dynamic_cast<wxChoice*>(window))
            choice->SetSelection(state.selection);
        else if (auto* slider = dynamic_cast<wxSlider*>(window))
            slider->SetValue(state.position);
        else if (auto* text = dynamic_cast<wxTextCtrl*>(window))
            text->ChangeValue(kit::fromUtf8(state.text));
    }

private:
    wxWeakRef<wxWindow> m_window;
    format::SettingKind m_kind;
};

/// Saves through the API client, which outlives every page.
class ApiRowSaver final : public settings::RowSaver {
public:
    // The profile request builder is kept by value, so a save made while the page closes does not
    // depend on the page's seams.
    ApiRowSaver(api::ApiClient& api,
                std::function<sdk::Request(const sdk::models::UpdateProfileRequest&)> profile)
        : m_api(api), m_profile(std::move(profile)) {}

    // Only builds the request. A missing builder or a value of the wrong JSON type comes back as
    // an Error, which the row's save handles like a refused save: it restores the last saved value
    // and reports the message.
    Result<sdk::Request> request(const format::SettingRow& row, const json& value) override {
        if (!row.onProfile)
            return sdk::updateSettingRequest(row.key, value);
        if (!m_profile)
            return Error{0, "unavailable", "This build can't save profile settings yet.", {}};
        try {
            return m_profile(format::privacyUpdate(row, value));
        } catch (const json::exception& e) {
            // The row's kind and value came from the service's answer; its reader's words go to the log.
            spdlog::info("settings: {} can't be saved as the service described it: {}", row.key, e.what());
            return Error{0, "type", "The service sent an answer Sonvela can't read", {}};
        }
    }

    // Both branches pass an empty CancelToken, so destroying the page does not cancel a save on
    // its way. The callbacks own what they need, the key included, because `row` may be gone when
    // the answer comes.
    void send(sdk::Request request, const format::SettingRow& row, json sent,
              std::function<void(Result<json>)> done) override {
        if (row.onProfile) {
            m_api.call<sdk::models::ProfileSuccessResponse>(
                std::move(request), CancelToken{},
                [key = row.key, done = std::move(done)](Result<sdk::models::ProfileSuccessResponse> answer) {
                    if (!answer) {
                        done(std::move(answer).error());
                        return;
                    }
                    // The service answers with the whole profile, so the privacy rows are built
                    // from it again and the one with this key gives the confirmed value, in the
                    // same form in which the page loaded it.
                    const auto& profile = answer.value().data;
                    for (const auto& r : format::privacyRows(profile.require_follow_approval.value_or(false),
                                                             profile.who_can_message))
                        if (r.key == key) {
                            done(r.value);
                            return;
                        }
                    done(json());
                });
            return;
        }
        m_api.call<sdk::models::SettingUpdateResponse>(
            std::move(request), CancelToken{},
            [sent = std::move(sent),
             done = std::move(done)](Result<sdk::models::SettingUpdateResponse> answer) {
                if (!answer) {
                    done(std::move(answer).error());
                    return;
                }
                // An answer with a null value counts as agreement. After 20 was sent, an answer of
                // 15 makes 15 the last saved value, while null makes it 20.
                auto value = answer.value().data.value;
                done(value.is_null() ? sent : value);
            });
    }

    void post(sdk::Request request) override { m_api.post(std::move(request)); }

private:
    api::ApiClient& m_api;
    std::function<sdk::Request(const sdk::models::UpdateProfileRequest&)> m_profile;
};

// The controls are child windows that wxWidgets destroys with the panel; the rows belong to m_rows
// and refer to their controls only weakly.
class AccountPage final : public kit::ViewPanel {
public:
    AccountPage(wxWindow* parent, app::AppContext& context, const SettingsSeams& seams)
        : kit::ViewPanel(parent), m_context(context), m_seams(seams),
          m_saver(std::make_shared<ApiRowSaver>(*context.api, seams.updateProfileRequest)) {}

    ~AccountPage() override {
        // Stops answers to the loads from being waited for; the row saves do not use this token
        // and go on.
        m_token.cancel();
        // The rows send what is not saved yet while their controls still exist.
        m_rows.clear();
    }

protected:
    void initUi() override {
        m_status = addStatus({.text = wxString::FromUTF8("Loading\xE2\x80\xA6")});
        m_tryAgain = addButton({.label = "&Try again", .onClick = [this] { load(); }});
        m_tryAgain->SetName("try_again");
        m_tryAgain->Hide();
        // Signed out, the page sends nothing and gets no rows; the status line is all it shows.
        if (m_context.auth->state() == auth::AuthState::SignedIn)
            load();
        else
            m_status->SetLabelText("Sign in to change your account settings. Use File, Sign in.");
    }

private:
    // Shared by the three answers of one load; Try again starts with a fresh one. A part left
    // empty marks a request that failed. `pending` starts at the full count, so an answer that
    // comes at once cannot finish the load early.
    struct Loaded {
        std::optional<std::vector<sdk::models::SettingDefinition>> definitions;
        std::optional<std::vector<sdk::models::UserSetting>> values;
        std::optional<sdk::models::ProfileDetail> profile;
        std::string error;
        int pending = 3;
    };

    // Runs from initUi and from Try again. After a success that button stays hidden, so the rows
    // are not built a second time.
    void load() {
        // Hiding the button while it has the focus would leave keyboard and screen reader users
        // without a clear place, so the focus moves to the parent first.
        if (wxWindow::FindFocus() == m_tryAgain && GetParent())
            GetParent()->SetFocus();
        m_status->SetLabelText(wxString::FromUTF8("Loading\xE2\x80\xA6"));
        m_status->Show();
        m_tryAgain->Hide();
        Layout();
        auto loaded = std::make_shared<Loaded>();
        // Has to run exactly once for each of the three parts, failed or not, or the page would
        // stay at "Loading". The first message that is not empty is kept: if two requests fail,
        // the one answered first is explained.
        auto answered = [this, loaded](const Error* error) {
            if (error && !error->message.empty() && loaded->error.empty())
                loaded->error = error->message;
            if (--loaded->pending == 0)
                show(*loaded);
        };
        m_context.api->call<sdk::models::SettingDefinitionsResponse>(
            sdk::settingDefinitionsRequest(), m_token,
            replies().wrap([loaded, answered](Result<sdk::models::SettingDefinitionsResponse> r) {
                if (r)
                    loaded->definitions = std::move(r.value().data);
                // Moving the data out above leaves `r` a success, so this test still passes no
                // error.
                answered(r ? nullptr : &r.error());
            }));
        // The seams may leave this builder or the profile one empty; that part then fails without
        // a request to the service.
        sendOrFail<sdk::models::UserSettingsResponse>(
            m_seams.settingsRequest ? std::optional(m_seams.settingsRequest()) : std::nullopt,
            [loaded, answered](Result<sdk::models::UserSettingsResponse> r) {
                if (r)
                    loaded->values = std::move(r.value().data);
                answered(r ? nullptr : &r.error());
            });
        sendOrFail<sdk::models::ProfileDetailSuccessResponse>(
            m_seams.profileRequest ? std::optional(m_seams.profileRequest(m_context.auth->userId()))
                                   : std::nullopt,
            [loaded, answered](Result<sdk::models::ProfileDetailSuccessResponse> r) {
                if (r)
                    loaded->profile = std::move(r.value().data);
                answered(r ? nullptr : &r.error());
            });
    }

    // The caller must name `T`, as it cannot be deduced from the arguments. With no request the
    // callback runs at once, inside load, with an ordinary Error, so the countdown still reaches
    // zero.
    template <typename T, typename Callback>
    void sendOrFail(std::optional<sdk::Request> request, Callback callback) {
        if (!request) {
            callback(Result<T>(Error{0, "unavailable", "This build can't read your settings yet.", {}}));
            return;
        }
        m_context.api->call<T>(std::move(*request), m_token, replies().wrap(std::move(callback)));
    }

    void show(Loaded& loaded) {
        // One missing part holds back the whole page: with definitions and values but no profile,
        // no row is built, and Try again asks for all three again.
        if (!loaded.definitions || !loaded.values || !loaded.profile) {
            const std::string text = "Couldn't load your settings: " + loaded.error;
            m_tryAgain->Show();
            kit::reportStatus(m_context, m_status, kit::fromUtf8(text), a11y::kInterrupt);
            Layout();
            return;
        }
        m_status->Hide();
        // A follow approval flag the service leaves out is shown as off, the same default the
        // saver uses when it reads a profile answer.
        auto privacy = format::privacyRows(loaded.profile->require_follow_approval.value_or(false),
                                           loaded.profile->who_can_message);
        for (auto& section :
             format::settingSections(std::move(privacy), *loaded.definitions, *loaded.values)) {
            // Escaping doubles an "&" in the service's title, so "Sound & speech" shows as written
            // and claims no Alt+letter.
            addSection(
                {.title = wxControl::EscapeMnemonics(kit::fromUtf8(section.title)), .name = section.title});
            for (auto& row : section.rows)
                addRow(section.title, std::move(row));
        }
        addSection({.title = "Your account", .name = "account"});
        auto* email = addTextbox({.caption = "&Email",
                                  .value = kit::fromUtf8(m_context.auth->email()),
                                  .readOnly = true,
                                  .section = "account"});
        email->SetName("account_email");
        addButton({.label = wxString::FromUTF8("C&hange email\xE2\x80\xA6"),
                   .onClick = [this] { accountActions::changeEmail(this, m_context); },
                   .section = "account"})
            ->SetName("change_email");
        addButton({.label = wxString::FromUTF8("&Delete account\xE2\x80\xA6"),
                   .onClick =
                       [this] {
                           // The page's own token goes in, which ties the wait for the PIN to the
                           // page's life. An empty `ask` seam falls back to the toolkit's question
                           // box.
                           accountActions::deleteAccount(this, m_context, m_token,
                                                         m_seams.ask ? m_seams.ask
                                                                     : accountActions::Ask(kit::askYesNo));
                       },
                   .section = "account"})
            ->SetName("delete_account");
        // Made after the rows and buttons; until here m_result is null, which setResult allows
        // for.
        m_result = addLabel({.text = ""});
        m_result->SetName("result");
        Layout();
        kit::growToFit(this);
    }

    void addRow(const std::string& section, format::SettingRow row) {
        using Kind = format::SettingKind;
        // The row's place is fixed before the row exists, because its control needs a handler
        // first. An unsupported kind returns before the push_back, so its number is used again:
        // toggle 0, unsupported 1, then choice 1.
        const std::size_t index = m_rows.size();
        auto withRow = [this, index](auto action) {
            return [this, index, action] {
                // An event can arrive before the row is in m_rows, or after the destructor has
                // cleared them, for instance when a text box loses the focus while it is
                // destroyed. The check drops such events.
                if (index < m_rows.size())
                    action(*m_rows[index]);
            };
        };
        // The service's titles show as they are and make no Alt+letter; the privacy rows are the
        // program's own (Private account, Who can message you) and take their first letter.
        const wxString shown = wxControl::EscapeMnemonics(kit::fromUtf8(row.title));
        const wxString title = row.onProfile ? "&" + shown : shown;
        wxWindow* control = nullptr;
        switch (row.kind) {
        case Kind::Toggle:
            control =
                addCheckbox({.label = title,
                             .onToggle = [fn = withRow([](AccountRow& r) { r.changed(); })](bool) { fn(); },
                             .section = section});
            break;
        case Kind::Choice: {
            std::vector<wxString> labels;
            for (std::size_t i = 0; i < row.options.size(); ++i) {
                // There may be fewer labels than options, or blank ones; the option itself is
                // shown then. Options "a" and "b" with labels "All" and "" appear as "All" and
                // "b". The items must keep the order of row.options, since readControl uses the
                // selection as an index into it.
                const bool labelled = i < row.optionLabels.size() && !row.optionLabels[i].empty();
                labels.push_back(kit::fromUtf8(labelled ? row.optionLabels[i] : row.options[i]));
            }
            control =
                addChoice({.caption = title,
                           .items = labels,
                           .onChange = [fn = withRow([](AccountRow& r) { r.changed(); })](int) { fn(); },
                           .section = section});
            break;
        }
        case Kind::Slider:
            // The casts drop a fraction just as the truncation in writeControl does, so the slider
            // and the model agree on the range: 0.5 to 9.9 is 0 to 9 in both. A missing bound
            // counts as 0.
            control = addSlider(
                {.caption = title,
                 .minimum = static_cast<int>(row.min.value_or(0)),
                 .maximum = static_cast<int>(row.max.value_or(0)),
                 .onChange = [fn = withRow([](AccountRow& r) { r.changed(); })](int) { fn(); },
                 .valueText = [key = row.key](
                                  int value) { return kit::fromUtf8(format::settingValueText(key, value)); },
                 .section = section});
            break;
        case Kind::Number:
        case Kind::Text: {
            // Nothing listens to typing, so half-typed text is not sent while the box has the
            // focus. When Enter has already saved the value, the commit on leaving finds no
            // difference and sends nothing.
            auto* box = addTextbox({.caption = title,
                                    .onEnter = withRow([](AccountRow& r) { r.commit(); }),
                                    .section = section});
            box->Bind(wxEVT_KILL_FOCUS,
                      [fn = withRow([](AccountRow& r) { r.commit(); })](wxFocusEvent& event) {
                          fn();
                          // Lets the text control do its own focus handling as well, which
                          // wxWidgets requires of a focus handler.
                          event.Skip();
                      });
            control = box;
            break;
        }
        case Kind::Unsupported:
            return;
        }
        control->SetName(kit::fromUtf8(row.key));
        // Copied before `row` is moved into the AccountRow below; afterwards its strings could no
        // longer be relied on.
        const auto description = row.description;
        const auto key = row.key;
        const auto kind = row.kind;
        // The row calls this while it is being constructed and does not keep it. A timer factory
        // from the seams takes precedence over the toolkit's.
        settings::RowTimerFactory timers = [this](std::function<void()> onFire) {
            const auto& factory = m_seams.timers ? m_seams.timers : m_toolkitTimers;
            return factory(*this, std::move(onFire));
        };
        // The AccountRow constructor writes the starting value into the control, which is why the
        // controls above are made without one.
        m_rows.push_back(std::make_unique<AccountRow>(
            std::move(row), std::make_unique<WxRowControl>(control, kind), m_saver, timers,
            [this](const std::string& text, bool interrupt) { setResult(text, interrupt); }));
        if (!description.empty())
            addHint({.text = kit::fromUtf8(description), .control = control, .section = section})
                ->SetName(kit::fromUtf8(key + ".description"));
    }

    void setResult(const std::string& text, bool interrupt) {
        if (m_result) {
            // A new text replaces the line breaks of the earlier wrapping, so the label is wrapped
            // again, at 440 device-independent pixels, before the layout measures it.
            m_result->SetLabelText(kit::fromUtf8(text));
            m_result->Wrap(FromDIP(440));
            Layout();
        }
        m_context.announcer->speak(text, interrupt ? 1 : 0);
    }

    app::AppContext& m_context;
    // Held by reference, so the seams must outlive the page: the load, the delete button and the
    // timer factory read them after construction.
    const SettingsSeams& m_seams;
    TimerFactory m_toolkitTimers = toolkitTimers();
    CancelToken m_token;
    // Shared because the callback of a save can outlive the page and needs the saver for its
    // follow-up.
    std::shared_ptr<ApiRowSaver> m_saver;
    // Rows are only appended until the destructor clears them, since the handlers find their row
    // by index.
    std::vector<std::unique_ptr<AccountRow>> m_rows;
    wxStaticText* m_status = nullptr;
    wxButton* m_tryAgain = nullptr;
    wxStaticText* m_result = nullptr;
};

} // namespace

// The parent window owns the returned page and deletes it with its other children.
kit::ViewPanel* makeAccountPage(wxWindow* parent, app::AppContext& context, const SettingsSeams& seams) {
    return new AccountPage(parent, context, seams);
}

} // namespace sonvela::ui
