/*
 * Asks what to play, against how many bots or at what pace, then has the server create the table;
 * it also shows a game's rules in a modal dialog. startVenueGame and showGameRules fetch from the
 * server first and hold their parent window by weak reference until the reply comes, while
 * playAgainstBots already has its catalogue entry and asks at once. Both starters put their
 * questions through one replaceable function and finish in sendTable. The AppContext is captured
 * by reference, so it has to outlive the requests.
 */
#include "ui/games/game_start_dialogs.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "games/json_access.h"
#include "games/table_records.h"
#include "kit/accessibility.h"
#include "kit/release_ended_dialog.h"
#include "kit/text_helpers.h"
#include "sdk/models/game_requests.h"
#include "sdk/requests/games_requests.h"
#include "ui/games/game_start.h"

#include <nlohmann/json.hpp>
#include <wx/button.h>
#include <wx/choicdlg.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

namespace sonvela::ui {
namespace {

// A function-local static, returned by reference so that setChoiceQuestion can swap it. Between
// calls it never holds an empty function, so the starters invoke it without a test.
ChoiceQuestion& choiceQuestion() {
    static ChoiceQuestion question = askChoice;
    return question;
}

class RulesDialog : public wxDialog {
public:
    RulesDialog(wxWindow* parent, const wxString& title, const wxString& text)
        : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        auto* rules = new wxTextCtrl(this, wxID_ANY, text, wxDefaultPosition, FromDIP(wxSize(560, 420)),
                                     wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
        kit::setAccessibleName(rules, title);
        sizer->Add(rules, 1, wxEXPAND | wxALL, FromDIP(8));
        // The button carries wxID_CANCEL, which wxDialog handles by itself, so Close and Escape
        // end the modal loop without a handler of their own here.
        sizer->Add(new wxButton(this, wxID_CANCEL, "&Close"), 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM,
                   FromDIP(8));
        SetSizerAndFit(sizer);
        SetEscapeId(wxID_CANCEL);
        // A screen reader starts reading the rules from the top.
        rules->SetInsertionPoint(0);
        rules->SetFocus();
    }
    ~RulesDialog() override = default;
};

// The request is built from an empty model, then its body is replaced by the JSON handed in. A
// failure is spoken here and created runs only on success, so callers handle just the good case.
void sendTable(app::AppContext& app, nlohmann::json body, sonvela::CancelToken cancel,
               std::function<void(const games::TableState&)> created) {
    auto request = sdk::postGameTableRequest(sdk::models::CreateTableRequest{});
    request.body = std::move(body);
    app.api->call<nlohmann::json>(std::move(request), std::move(cancel),
                                  [&app, created = std::move(created)](Result<nlohmann::json> reply) {
                                      if (!reply.ok()) {
                                          app.announcer->speak(tableFailureText(reply.error()),
                                                               a11y::kInterrupt);
                                          return;
                                      }
                                      created(games::readTableState(games::payloadData(reply.value())));
                                  });
}

} // namespace

std::optional<std::size_t> askChoice(wxWindow* parent, const wxString& caption, const wxString& message,
                                     const std::vector<std::string>& rows, std::size_t selected) {
    wxArrayString choices;
    for (const auto& row : rows)
        choices.Add(kit::fromUtf8(row));
    kit::ReleaseEnded<wxSingleChoiceDialog> dialog(parent, message, caption, choices);
    kit::nameAfterMessage(&dialog);
    // Sized to two rows, the list is shorter than its own scroll bar, which GTK cannot lay out.
    for (wxWindow* child : dialog.GetChildren())
        if (auto* list = dynamic_cast<wxListBox*>(child)) {
            list->SetMinSize(wxSize(list->GetMinSize().x, dialog.FromDIP(120)));
            dialog.Fit();
        }
    dialog.SetSelection(static_cast<int>(selected));
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    // GetSelection gives -1 (wxNOT_FOUND) when no row is selected. With both ends checked, an
    // index handed back fits rows, which the callers rely on when they use it as a subscript.
    const int chosen = dialog.GetSelection();
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= rows.size())
        return std::nullopt;
    return static_cast<std::size_t>(chosen);
}

ChoiceQuestion setChoiceQuestion(ChoiceQuestion question) {
    auto previous = std::move(choiceQuestion());
    // An empty question puts askChoice back, so the stored function stays callable.
    choiceQuestion() = question ? std::move(question) : ChoiceQuestion(askChoice);
    return previous;
}

void startVenueGame(wxWindow* parent, app::AppContext& app, const games::VenueTable::Place& place,
                    bool askWhenToPlay, sonvela::CancelToken cancel,
                    std::function<void(const std::string& tableId, const std::string& gameName)> started) {
    // The parent may be destroyed before the reply arrives; the weak reference then reads as null
    // and the reply is dropped without a word.
    wxWeakRef<wxWindow> window(parent);
    // The callback gets its own copy of the cancel token because the table request sent from there
    // needs it too.
    app.api->call<nlohmann::json>(
        sdk::listGamesRequest(sdk::kGameRenderer), cancel,
        [window, &app, place, askWhenToPlay, cancel,
         started = std::move(started)](Result<nlohmann::json> reply) {
            if (!window)
                return;
            if (!reply.ok()) {
                app.announcer->speak("Games didn't load: " + reply.error().message, a11y::kQueue);
                return;
            }
            const auto choices = venueGameChoices(games::payloadData(reply.value()));
            if (choices.entries.empty()) {
                app.announcer->speak("No games to play yet.", a11y::kQueue);
                return;
            }
            const auto chosen =
                choiceQuestion()(window.get(), "Start a game",
                                 "Choose a game. Everyone here can sit down at its table.", choices.rows, 0);
            if (!chosen)
                return;
            // The chosen row indexes entries as well. The reference points into the local choices,
            // so the name that the later callback needs is copied into it below.
            const auto& entry = choices.entries[*chosen];
            bool live = false;
            // A hangout's table has no pace, so the question is put only for a conversation, and
            // only if the caller wants it. Otherwise live stays false, which sends "async" for a
            // conversation. Row 1 of paceRows is the live one.
            if (place.hangoutId.empty() && askWhenToPlay) {
                const auto pace = choiceQuestion()(window.get(), "When to play", "When do you want to play?",
                                                   paceRows(), 0);
                if (!pace)
                    return;
                live = *pace == 1;
            }
            sendTable(app, venueTableBody(entry.key, place, live), cancel,
                      [started, name = entry.name](const games::TableState& state) {
                          if (started)
                              started(state.table.publicId, name);
                      });
        });
}

void playAgainstBots(wxWindow* parent, app::AppContext& app, const nlohmann::json& game,
                     sonvela::CancelToken cancel,
                     std::function<void(const std::string& tableId, const std::string& title)> open) {
    // A missing auth manager counts as signed out. The check comes before the question, so nobody
    // chooses bots for a table that is then not requested.
    if (!app.auth || app.auth->state() != auth::AuthState::SignedIn) {
        app.announcer->speak("Sign in to play. Use File, Sign in.", a11y::kQueue);
        return;
    }
    auto entry = readCatalogueEntry(game);
    // Without a name given as a string, the key stands in for it in the title, the question and
    // what open receives.
    if (!games::memberAt(game, "name") || !games::memberAt(game, "name")->is_string())
        entry.name = entry.key;
    const auto bots = botChoices(entry.minSeats, entry.maxSeats);
    const auto chosen =
        choiceQuestion()(parent, kit::fromUtf8("Play " + entry.name),
                         kit::fromUtf8("How many bots do you want to play " + entry.name + " against?"),
                         bots.rows, bots.selected);
    if (!chosen)
        return;
    // Rows start at the lowest count, not at 0: with lowest 1, row 2 means 3 bots.
    const auto count = bots.lowest + static_cast<std::int32_t>(*chosen);
    app.announcer->speak("Dealing\u2026", a11y::kQueue);
    sendTable(app, soloTableBody(entry.key, count), std::move(cancel),
              [open = std::move(open), name = entry.name](const games::TableState& state) {
                  if (open && !state.table.publicId.empty())
                      open(state.table.publicId, name);
              });
}

void showGameRules(wxWindow* parent, app::AppContext& app, const std::string& gameKey,
                   sonvela::CancelToken cancel) {
    wxWeakRef<wxWindow> window(parent);
    app.api->call<nlohmann::json>(
        sdk::getGameRequest(gameKey), std::move(cancel), [window, &app](Result<nlohmann::json> reply) {
            if (!window)
                return;
            if (!reply.ok()) {
                app.announcer->speak("How to play didn't load: " + reply.error().message, a11y::kQueue);
                return;
            }
            const auto& payload = games::payloadData(reply.value());
            const auto* game = games::memberAt(payload, "game");
            // A payload without a game object falls back to an empty one, so the dialog still
            // opens, titled "How to play this game".
            const nlohmann::json described = game && game->is_object() ? *game : nlohmann::json::object();
            std::string name = games::stringAt(described, "name");
            if (!games::memberAt(described, "name"))
                name = "this game";
            const auto* rules = games::memberAt(described, "rules");
            const std::string text =
                games::readRules(rules && rules->is_object() ? *rules : nlohmann::json::object());
            RulesDialog dialog(window.get(), kit::fromUtf8("How to play " + name), kit::fromUtf8(text));
            dialog.ShowModal();
        });
}

} // namespace sonvela::ui
