/*
 * Shows the joined hangout: the people, the chat and a mixer for the microphone and extra sources.
 * The session holds the real state; button presses, keys and menus call it, and its changed signal
 * brings the view back to refresh(), which rewrites only what differs. Lists work on copies of the
 * session's data, so rows are compared before a list is told to reload. One timer drives the level
 * meter and the level check, another ends a held speaking state. initUi builds the controls before
 * it connects the signals, and the destructor cuts all of these ties.
 */
#include "ui/hangouts/hangout_room_view.h"

#include "a11y/announcer.h"
#include "audio/device_choice.h"
#include "context/app_context.h"
#include "hangout/program_sound.h"
#include "hangout/session/hangout_session.h"
#include "kit/accessibility.h"
#include "kit/context_helpers.h"
#include "kit/menus.h"
#include "kit/text_helpers.h"
#include "platform/clock.h"
#include "ui/hangouts/mixer_rows.h"
#include "ui/hangouts/person_menu.h"
#include "ui/link_items.h"
#include "ui/navigation.h"
#include "ui/report_content.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choicdlg.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>

namespace sonvela::ui {

namespace {

using namespace std::chrono_literals;
using Entry = format::MixerEntry;
using hangout::HangoutState;
using hangout::SourceState;

constexpr auto kRoomTick = 100ms;
// Long enough for a screen reader to finish the row it reads before the row changes again.
constexpr auto kSpeakingHold = 3s;
// At one tick per 100 ms, 15 ticks make a level check last about 1.5 seconds.
constexpr int kSourceCheckTicks = 15;

// Compares the whole modifier set, so Ctrl+Shift or Ctrl+Alt does not count.
bool ctrlAlone(const wxKeyEvent& e) {
    return e.GetModifiers() == wxMOD_CONTROL;
}

bool noModifiers(const wxKeyEvent& e) {
    return e.GetModifiers() == wxMOD_NONE;
}

// Gives back the chosen name, or nothing when the dialog was cancelled. The selection is also
// checked for being negative, as it becomes an unsigned index.
std::optional<std::string> chooseFromList(wxWindow* parent, const std::string& title,
                                          const std::string& message, const std::vector<std::string>& names) {
    wxArrayString choices;
    for (const auto& name : names)
        choices.Add(kit::fromUtf8(name));
    wxSingleChoiceDialog dialog(parent, kit::fromUtf8(message), kit::fromUtf8(title), choices);
    kit::nameAfterMessage(&dialog);
    if (dialog.ShowModal() != wxID_OK || dialog.GetSelection() < 0)
        return std::nullopt;
    return names[static_cast<std::size_t>(dialog.GetSelection())];
}

// Returns a position in banChoices(), not a length of time; confirmBan looks up the minutes with
// it, so both must use the same list in the same order.
std::optional<std::size_t> chooseBanLength(wxWindow* parent, const std::string& name) {
    wxArrayString choices;
    for (const auto& choice : banChoices())
        choices.Add(kit::fromUtf8(choice.label));
    wxSingleChoiceDialog dialog(
        parent, kit::fromUtf8(name + " will be removed and cannot rejoin while the ban lasts."),
        "Ban from hangout?", choices);
    kit::nameAfterMessage(&dialog);
    dialog.SetSelection(0);
    if (dialog.ShowModal() != wxID_OK || dialog.GetSelection() < 0)
        return std::nullopt;
    return static_cast<std::size_t>(dialog.GetSelection());
}

} // namespace

// Each view copies these when it is built, so a later change reaches only views made afterwards.
HangoutRoomSeams& hangoutRoomSeams() {
    static HangoutRoomSeams seams;
    return seams;
}

// Takes a copy of the seams and fills the empty entries with the real system calls, so the rest of
// the class can call them without checking. The controls come later, in initUi.
HangoutRoomView::HangoutRoomView(wxWindow* parent, app::AppContext& context, hangout::HangoutSession& session)
    : kit::ViewPanel(parent), m_context(context), m_session(session), m_seams(hangoutRoomSeams()),
      m_speakingHold(kSpeakingHold) {
    if (!m_seams.timers)
        m_seams.timers = toolkitTimers();
    if (!m_seams.clock)
        m_seams.clock = &platform::systemClock();
    if (!m_seams.makeCapture)
        m_seams.makeCapture = [] { return hangout::makeEngineMic(); };
    if (!m_seams.inputNames)
        m_seams.inputNames = [] { return audio::captureDeviceNames(); };
    // No value means apps can't be captured here at all; an empty list means none is playing
    // sound. addApp says something different for each.
    if (!m_seams.soundApps)
        m_seams.soundApps = []() -> std::optional<std::vector<std::string>> {
            if (!hangout::canCaptureApps())
                return std::nullopt;
            return hangout::listSoundApps();
        };
    if (!m_seams.chooseOne)
        m_seams.chooseOne = chooseFromList;
    if (!m_seams.chooseBan)
        m_seams.chooseBan = chooseBanLength;
    // Neither timer runs yet: ensureTimer starts the first when the mixer or a check needs it,
    // holdSpeakingUntil the second.
    m_timer = m_seams.timers(*this, [this] { onTimer(); });
    m_holdTimer = m_seams.timers(*this, [this] {
        if (m_session.state() != HangoutState::Idle && m_people)
            refreshPeople();
    });
    // A capture of the view's own, for checking the microphone while the session isn't sending it.
    // It may be null, so each use tests it first.
    m_checkCapture = m_seams.makeCapture();
    setTitle(kit::fromUtf8(session.title()));
}

// Outstanding requests and the chat answer are told first that the view is going. Then the
// capture, the signals and the timers are ended, as their callbacks hold a plain pointer to this
// view.
HangoutRoomView::~HangoutRoomView() {
    m_token.cancel();
    *m_alive = false;
    if (m_checkCapture)
        m_checkCapture->stop();
    m_chatConnection.disconnect();
    m_changedConnection.disconnect();
    m_holdTimer.reset();
    m_timer.reset();
}

void HangoutRoomView::say(const std::string& text, int mode) {
    if (m_context.announcer)
        m_context.announcer->speak(text, mode);
}

// The controls are built first, then filled from the session, then connected to its signals. The
// order matters, because the handlers use the lists and buttons without checking each one.
void HangoutRoomView::initUi() {
    m_primary =
        addButton({.label = "Raise hand", .onClick = [this] { primaryAction(); }, .section = "controls"});
    m_leave = addButton(
        {.label = "Leave hangout", .onClick = [this] { m_session.leave(); }, .section = "controls"});
    m_mixerToggle = addButton({.label = "Show mixer",
                               .onClick = [this] { toggleMixer(!m_mixerShown, true); },
                               .focusable = false,
                               .section = "controls"});
    m_status = addStatus({.text = kit::fromUtf8("Connecting…")});
    // Shown only while the room carries no sound, saying why.
    m_noSound = addStatus({.text = wxString()});
    m_noSound->SetName("sound");
    m_noSound->Hide();

    m_roster.avatars = m_context.avatars;
    // The room opens before its people come: a list read then says it is loading, not empty.
    m_roster.emptyText = "Loading people";
    m_people = addList({.caption = "People",
                        .source = &m_roster,
                        .columns = {{"Name", 200}, {"Role", 110}, {"State", 220}},
                        .header = false,
                        .proportion = 1});
    m_people->onActivate = [this](std::size_t) { showPersonActions(); };
    m_people->onContextMenu = [this](std::optional<std::size_t>) { showPersonActions(); };
    m_people->onKey = [this](wxKeyEvent& e) { return onPeopleKey(e); };
    m_people->onSelect = [this](std::size_t) { showPersonVolume(); };
    m_personStrip = std::make_unique<LevelStrip>(
        this, LevelStrip::Options{.fallbackFocus = m_people->window(), .label = "Volume"});
    layout.root->Add(m_personStrip->sizer, 0, wxEXPAND | wxALL, FromDIP(4));
    // The strip works in percent and the session in factors, so 150 becomes 1.5. The member's own
    // row has no volume to set.
    m_personStrip->onGain = [this](int percent) {
        if (auto person = selectedPerson(); person && !person->isMe)
            m_session.setPersonVolume(person->identity, static_cast<float>(percent) / 100.0f);
    };

    m_mixer = addList(
        {.caption = "Mixer", .source = &m_mixerSource, .columns = {{"Source", 420}}, .proportion = 0});
    m_mixer->window()->SetMinSize(wxSize(-1, FromDIP(90)));
    m_mixer->onSelect = [this](std::size_t) { updateMixerStrip(); };
    m_mixer->onActivate = [this](std::size_t) { showMixerActions(); };
    m_mixer->onContextMenu = [this](std::optional<std::size_t>) { showMixerActions(); };
    m_mixer->onKey = [this](wxKeyEvent& e) { return onMixerKey(e); };
    m_mixerStrip = std::make_unique<LevelStrip>(this, LevelStrip::Options{.fallbackFocus = m_mixer->window(),
                                                                          .label = "Level",
                                                                          .withCheck = true,
                                                                          .withMeter = true,
                                                                          .withRemove = true});
    layout.root->Add(m_mixerStrip->sizer, 0, wxEXPAND | wxALL, FromDIP(4));
    // Dragging the strip applies the level without speaking it; the keys and the menu go through
    // setGain, which does.
    m_mixerStrip->onGain = [this](int percent) {
        if (auto row = selectedEntry())
            applyGain(*row, percent);
    };
    // Acts only when the box and the row disagree, so a box already in step does not flip the
    // source back. The strip is then set again from the row, which undoes a tick that did not take
    // effect.
    m_mixerStrip->onToggle = [this](bool checked) {
        if (auto row = selectedEntry(); row && checked != rowIsOn(*row))
            toggleSource(*row);
        updateMixerStrip();
    };
    m_mixerStrip->onRemove = [this] {
        if (auto row = selectedEntry())
            removeSource(*row);
    };
    m_addSource = addButton({.label = kit::fromUtf8("Add source…"),
                             .onClick = [this] { showAddMenu(m_addSource); },
                             .section = "mixer_row"});
    m_sendExtras =
        addCheckbox({.label = "Send extra sources",
                     .value = m_session.sendExtras(),
                     .onToggle =
                         [this](bool on) {
                             const auto outcome = m_session.switchSendExtras(on);
                             // The session refuses with no source on; the box follows it.
                             m_sendExtras->SetValue(m_session.sendExtras());
                             if (outcome.onlyTheSwitch)
                                 kit::sayOwnChange(m_context, m_sendExtras, outcome.text, a11y::kInterrupt);
                             else
                                 say(outcome.text, a11y::kInterrupt);
                         },
                     .section = "mixer_row"});
    // Only loads the stored choice; the refresh() at the end of initUi shows or hides the controls
    // to match.
    m_mixerShown = hangout::loadMixerShown();

    m_chat =
        addList({.caption = "Chat", .source = &m_chatSource, .columns = {{"Message", 500}}, .proportion = 0});
    m_chat->onContextMenu = [this](std::optional<std::size_t> row) {
        if (!row)
            return;
        // PopupMenu returns once the menu has closed, so a local owner keeps it alive long enough.
        if (auto menu = makeChatMenu(*row))
            m_chat->window()->PopupMenu(menu.get());
    };
    m_composer = addTextbox({.caption = "Write a message",
                             .onEnter = [this] { sendChat(); },
                             .section = "compose",
                             .proportion = 1});
    // The spoken refusal below names this limit, so the two numbers must change together.
    m_composer->SetMaxLength(2000);
    kit::onTextTooLong(*m_composer, [this] {
        say("A message can be up to 2,000 characters, so that didn't go in.", a11y::kInterrupt);
    });
    m_send = addButton(
        {.label = "Send", .onClick = [this] { sendChat(); }, .focusable = false, .section = "compose"});

    // Starts from the lines the session already has, with the newest selected; later ones are
    // added one by one through onChatLine.
    m_chatSource.lines = m_session.chatLines();
    m_chat->refresh(false);
    if (!m_chatSource.lines.empty())
        m_chat->select(m_chatSource.lines.size() - 1);
    m_changedConnection = m_session.changed.connect([this] { refresh(); });
    m_chatConnection =
        m_session.chatReceived.connect([this](const hangout::ChatLine& line) { onChatLine(line); });
    refresh();
}

bool HangoutRoomView::hasPeople() const {
    return !m_roster.people.empty(); // not the row that says they are loading
}

wxWindow* HangoutRoomView::focusTarget() {
    return m_people ? m_people->window() : kit::ViewPanel::focusTarget();
}

// A microphone that never opened sends nothing: the member is muted, as their row says, and the
// button offers what pressing it does (during a rejoin, to the microphone the room comes back with).
std::string HangoutRoomView::primaryLabel() const {
    // Must branch just as primaryAction does, or the button would promise one thing and do
    // another.
    if (m_session.onStage())
        return heardMuted() ? "Unmute microphone" : "Mute microphone";
    return m_session.handRaised() ? "Lower hand" : "Raise hand";
}

bool HangoutRoomView::heardMuted() const {
    return m_session.micMuted();
}

// The new state is not shown here; the button's label is rewritten by refresh().
void HangoutRoomView::primaryAction() {
    if (m_session.onStage())
        m_session.setMicMuted(!heardMuted());
    else
        m_session.setHandRaised(!m_session.handRaised());
}

// Runs on each change of the session, so it must be cheap and quiet when nothing visible is
// different. An idle session, or a view whose controls aren't built, is left alone.
void HangoutRoomView::refresh() {
    if (m_session.state() == HangoutState::Idle || !m_people)
        return;
    setTitle(kit::fromUtf8(m_session.title()));
    const wxString label = kit::fromUtf8(primaryLabel());
    // Labels are compared before they are set, so an unchanged button is not touched.
    bool labelChanged = m_primary->GetLabel() != label;
    if (labelChanged)
        m_primary->SetLabel(label);
    // Comes before the status, which counts the roster's rows: with 4 people it reads "Connected,
    // 4 here".
    refreshPeople();
    std::string status;
    switch (m_session.state()) {
    case HangoutState::Joining:
        status = "Connecting…";
        break;
    case HangoutState::Connected:
        // Stopped sound is reported ahead of a lost device when both are true; the head count
        // appears only when neither is.
        status = m_session.soundStopped() ? std::string("Sound stopped, reconnecting…")
                 : m_session.soundDeviceLost()
                     ? std::string("Sound device lost, waiting for it…")
                     : "Connected, " + std::to_string(m_roster.people.size()) + " here";
        break;
    case HangoutState::Reconnecting:
        status = "Reconnecting…";
        break;
    case HangoutState::Idle:
        break;
    }
    const wxString statusText = kit::fromUtf8(status);
    const wxString noSound = kit::fromUtf8(m_session.noSoundReason());
    if (m_noSound->GetLabelText() != noSound) {
        m_noSound->SetLabelText(noSound);
        m_noSound->Show(!noSound.empty());
        labelChanged = true; // the layout below takes the line in or out
    }
    // The mixer is refreshed either way; only the layout depends on a text having changed. It
    // comes after the mixer, so it takes in whatever that has shown or hidden.
    if (m_status->GetLabelText() != statusText) {
        m_status->SetLabelText(statusText);
        refreshMixer();
        Layout();
    } else {
        refreshMixer();
        if (labelChanged)
            Layout();
    }
}

// People

namespace {

// True only for the same identities in the same order: A, B against B, A is false, and so are
// lists of different length. Names, roles and states may differ.
bool sameRows(const std::vector<hangout::HangoutPerson>& a, const std::vector<hangout::HangoutPerson>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x.identity == y.identity; });
}

} // namespace

void HangoutRoomView::refreshPeople() {
    // Taken before the roster is replaced, so onPeopleCame fires just when the list goes from no
    // people to some.
    const bool hadPeople = hasPeople();
    // The hold alters this copy before it is compared, so a short pause in someone's speech does
    // not count as a changed row.
    auto people = m_session.people();
    const auto now = m_seams.clock->now();
    holdSpeakingUntil(m_speakingHold.apply(people, now), now);
    const bool spatial = m_session.audioPrefs().spatial;
    // Level ticks and speaker events come often: an unchanged roster leaves the list alone, and
    // the same people in the same order tell the list only of the rows whose text or picture
    // changed. A screen reader reads the focused row again when the list is rebuilt.
    if (people != m_roster.people || spatial != m_roster.spatial) {
        if (sameRows(people, m_roster.people)) {
            // Text and picture are recorded before the roster is replaced, since the rows read
            // straight from it. If only the second of three people starts speaking, the list is
            // told of row 1 alone.
            std::vector<std::pair<wxString, int>> before;
            for (std::size_t row = 0; row < m_roster.people.size(); ++row)
                before.emplace_back(m_roster.text(row), m_roster.imageIndex(row));
            m_roster.people = std::move(people);
            m_roster.spatial = spatial;
            std::vector<std::size_t> changed;
            for (std::size_t row = 0; row < m_roster.people.size(); ++row)
                if (before[row] != std::make_pair(m_roster.text(row), m_roster.imageIndex(row)))
                    changed.push_back(row);
            if (!changed.empty())
                m_people->rowsChanged(changed);
        } else {
            m_roster.people = std::move(people);
            m_roster.spatial = spatial;
            m_people->refresh(true);
        }
    }
    if (!m_people->selection() && m_roster.count() > 0)
        m_people->select(0);
    // Done even when the roster is unchanged, because the selection may have moved or been set
    // just above.
    showPersonVolume();
    if (!hadPeople && hasPeople() && onPeopleCame)
        onPeopleCame();
}

// Arms a single shot for the moment the next held speaking state runs out, so the row changes then
// without waiting for the session. With nothing held the timer is stopped.
void HangoutRoomView::holdSpeakingUntil(std::optional<SpeakingHold::TimePoint> due,
                                        SpeakingHold::TimePoint now) {
    if (!due) {
        m_holdTimer->stop();
        return;
    }
    // Rounded up so the timer does not fire before the hold is over: 2.3 ms becomes 3. A moment
    // already reached gives at least 1 ms, never zero or less.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - now);
    m_holdTimer->stop();
    m_holdTimer->start(std::max(wait, std::chrono::milliseconds(1)), true);
}

// Gives a copy, which stays valid when the roster is replaced. The bound is the number of people,
// so a selected "loading" row counts as nobody.
std::optional<hangout::HangoutPerson> HangoutRoomView::selectedPerson() const {
    const auto row = m_people ? m_people->selection() : std::nullopt;
    if (!row || *row >= m_roster.people.size())
        return std::nullopt;
    return m_roster.people[*row];
}

// With nobody selected the strip gets no state. The member's own row shows a fixed 100% with the
// volume control switched off.
void HangoutRoomView::showPersonVolume() {
    const auto person = selectedPerson();
    if (!person) {
        m_personStrip->setState(std::nullopt);
        return;
    }
    m_personStrip->setState(
        LevelStrip::State{.name = kit::fromUtf8(person->name + (person->isMe ? " (you)" : "")),
                          .gainPercent = person->isMe ? 100 : volumePercent(person->volume),
                          .checked = true,
                          .checkEnabled = true,
                          .gainEnabled = !person->isMe,
                          .removeEnabled = false});
}

// Ctrl with Right or Left changes the volume by 10 points. Any other key, or no person selected,
// returns false.
bool HangoutRoomView::onPeopleKey(wxKeyEvent& event) {
    const auto person = selectedPerson();
    if (!person || !ctrlAlone(event))
        return false;
    if (event.GetKeyCode() == WXK_RIGHT || event.GetKeyCode() == WXK_LEFT) {
        stepPersonVolume(*person, event.GetKeyCode() == WXK_RIGHT ? 10 : -10);
        return true;
    }
    return false;
}

void HangoutRoomView::stepPersonVolume(const hangout::HangoutPerson& person, int step) {
    if (person.isMe) {
        say("That's you", a11y::kInterrupt);
        return;
    }
    // Reads the volume from the session and not from the person passed in, which may be a copy
    // taken when a menu was opened.
    const int next = steppedPercent(volumePercent(m_session.personVolume(person.identity)), step);
    m_session.setPersonVolume(person.identity, static_cast<float>(next) / 100.0f);
    // The person's row says the new volume itself.
    kit::sayOwnChange(m_context, m_people->window(), person.name + ", " + std::to_string(next) + "%",
                      a11y::kInterrupt);
}

void HangoutRoomView::toggleCentred(const hangout::HangoutPerson& person) {
    // The new state is the opposite of what the session holds now, not of the tick the menu was
    // drawn with.
    const bool on = !m_session.centredPeople().count(person.identity);
    m_session.setCentred(person.identity, on);
    say(centredText(person.name, on, m_session.audioPrefs().spatial), a11y::kInterrupt);
}

void HangoutRoomView::confirmBan(const hangout::HangoutPerson& person) {
    // A cancelled dialog gives no value and bans nobody. The index is checked because it comes
    // through a replaceable seam.
    if (const auto choice = m_seams.chooseBan(this, person.name))
        if (*choice < banChoices().size())
            m_session.ban(person.identity, banChoices()[*choice].minutes);
}

// Returns null when nobody is selected. personMenuItems decides which entries appear from the
// member's rights; this method only ties each one to its action.
std::unique_ptr<wxMenu> HangoutRoomView::makePersonMenu() {
    const auto selected = selectedPerson();
    if (!selected)
        return nullptr;
    // Every item acts on the person selected when the menu opened, whatever the list does meanwhile.
    const auto person = *selected;
    const auto id = person.identity;
    auto menu = std::make_unique<wxMenu>();
    for (const auto& item : personMenuItems(person, personRights(m_session, person))) {
        const wxString label = kit::fromUtf8(item.label);
        switch (item.action) {
        case PersonAction::Separator:
            menu->AppendSeparator();
            break;
        case PersonAction::OpenProfile:
            kit::appendMenuItem(*menu, label, [this, id] { openProfile(m_context, id); });
            break;
        case PersonAction::VolumeMenu: {
            // The menu takes ownership of the submenu when it is appended, so it is not deleted
            // here.
            auto* volumes = new wxMenu;
            // Each item captures its own copy of the percentage, as the loop variable is gone by
            // the time the item is chosen.
            for (const auto& [percent, text] : percentChoices(volumePercent(m_session.personVolume(id)))) {
                kit::appendMenuItem(
                    *volumes, kit::fromUtf8(text),
                    [this, id, p = percent] {
                        m_session.setPersonVolume(id, static_cast<float>(p) / 100.0f);
                    },
                    nullptr);
            }
            menu->AppendSubMenu(volumes, label);
            break;
        }
        case PersonAction::Louder:
            kit::appendMenuItem(*menu, label, [this, person] { stepPersonVolume(person, 10); });
            break;
        case PersonAction::Quieter:
            kit::appendMenuItem(*menu, label, [this, person] { stepPersonVolume(person, -10); });
            break;
        case PersonAction::Centred: {
            // The item is bound by the id the toolkit gave it, so this handler answers for this
            // item only.
            auto* check = menu->AppendCheckItem(wxID_ANY, label);
            check->Check(item.checked);
            menu->Bind(
                wxEVT_MENU, [this, person](wxCommandEvent&) { toggleCentred(person); }, check->GetId());
            break;
        }
        case PersonAction::MoveToAudience:
            kit::appendMenuItem(*menu, label, [this, id] { m_session.moveToAudience(id); });
            break;
        case PersonAction::BringToStage:
            kit::appendMenuItem(*menu, label, [this, id] { m_session.bringToStage(id); });
            break;
        case PersonAction::LowerHand:
            kit::appendMenuItem(*menu, label, [this, id] { m_session.lowerHand(id); });
            break;
        // Both removals do the same thing: the person goes back to being a plain member.
        case PersonAction::RemoveModerator:
        case PersonAction::RemoveAdmin:
            kit::appendMenuItem(*menu, label, [this, id] { m_session.setRole(id, "member"); });
            break;
        case PersonAction::MakeModerator:
            kit::appendMenuItem(*menu, label, [this, id] { m_session.setRole(id, "mod"); });
            break;
        case PersonAction::MakeAdmin:
            kit::appendMenuItem(*menu, label, [this, id] { m_session.setRole(id, "admin"); });
            break;
        case PersonAction::Remove:
            kit::appendMenuItem(*menu, label, [this, id] { m_session.remove(id); });
            break;
        case PersonAction::Ban:
            kit::appendMenuItem(*menu, label, [this, person] { confirmBan(person); });
            break;
        case PersonAction::Report:
            // Uses the view's own token, which the destructor cancels, so a report still under way
            // is told when the room closes.
            kit::appendMenuItem(*menu, label, [this, id] {
                reportContent(this, m_context, m_token, "profile", id, "this person");
            });
            break;
        }
    }
    return menu;
}

void HangoutRoomView::showPersonActions() {
    if (auto menu = makePersonMenu())
        m_people->window()->PopupMenu(menu.get());
}

// Chat

void HangoutRoomView::onChatLine(const hangout::ChatLine& line) {
    // Worked out before the line is added. With 5 lines and row 4 selected, 4 + 1 >= 5, so the
    // selection moves on to the new line; a reader on row 2 is left there.
    const auto selected = m_chat->selection();
    const bool follow = !selected || *selected + 1 >= m_chatSource.lines.size();
    m_chatSource.lines.push_back(line);
    m_chat->refresh(true);
    if (follow)
        m_chat->select(m_chatSource.lines.size() - 1);
}

std::unique_ptr<wxMenu> HangoutRoomView::makeChatMenu(std::size_t row) {
    if (row >= m_chatSource.lines.size())
        return nullptr;
    // Copied out, so the menu still acts on this message if more lines arrive while it is open.
    const std::string text = m_chatSource.lines[row].text;
    auto menu = std::make_unique<wxMenu>();
    kit::appendMenuItem(*menu, "&Copy message", [this, text] {
        if (kit::copyToClipboard(kit::fromUtf8(text)))
            say("Copied", a11y::kQueue);
        else
            say("Couldn't use the clipboard", a11y::kInterrupt);
    });
    // The link items need an announcer to speak through; without one the menu offers copying only.
    if (m_context.announcer)
        appendLinkItems(*menu, this, *m_context.announcer, text);
    return menu;
}

void HangoutRoomView::sendChat() {
    // One message at a time: the flag is set just before sending and cleared by the answer.
    if (m_sending) {
        say("Wait for the last message to send", a11y::kQueue);
        return;
    }
    // Takes the text out of the box, so a failed send has to put it back.
    const std::string text = kit::takeText(*m_composer);
    if (text.empty()) {
        say("Write something first", a11y::kQueue);
        return;
    }
    m_sending = true;
    // The answer may come after the view is gone. The callback looks at this flag before it
    // touches any member: the destructor sets it to false, and later the pointer itself expires.
    std::weak_ptr<bool> alive = m_alive;
    m_session.sendChat(text, [this, alive, text](bool ok) {
        if (alive.expired() || !*alive.lock())
            return;
        m_sending = false;
        // The unsent text goes in front, so anything typed in the meantime is kept.
        if (ok)
            say("Message sent", a11y::kQueue); // the box just emptied, which says nothing of it
        else
            kit::prependText(*m_composer, text);
    });
}

// Mixer

bool HangoutRoomView::focusInMixer() const {
    // Climbs from the focused window through its parents, because the focus may sit on a child
    // inside the list. The strip, the button and the box are asked directly.
    const wxWindow* focus = wxWindow::FindFocus();
    if (!focus)
        return false;
    for (const wxWindow* w = focus; w; w = w->GetParent())
        if (w == m_mixer->window())
            return true;
    return m_mixerStrip->contains(focus) || focus == m_addSource || focus == m_sendExtras;
}

void HangoutRoomView::toggleMixer(bool show, bool focus) {
    // The focus moves to the people list before the mixer is hidden, otherwise it would be left on
    // a hidden control.
    if (!show && focusInMixer())
        m_people->focus();
    // Stored only on a real change; the refresh below runs regardless.
    if (show != m_mixerShown) {
        m_mixerShown = show;
        hangout::saveMixerShown(show);
    }
    refreshMixer();
    if (show && focus)
        m_mixer->focus();
    if (!show)
        say("Mixer hidden", a11y::kQueue);
}

// Leaves a running timer alone, since starting it again would put off the next tick. onTimer stops
// it when neither the mixer nor a check needs it.
void HangoutRoomView::ensureTimer() {
    if (!m_timer->running())
        m_timer->start(kRoomTick, false);
}

// Matches the visibility of the mixer's controls to m_mixerShown, then brings the rows up to date.
// Called from each refresh(), so it lays out only when the visibility flips.
void HangoutRoomView::refreshMixer() {
    const wxString toggle = m_mixerShown ? "Hide mixer" : "Show mixer";
    if (m_mixerToggle->GetLabel() != toggle)
        m_mixerToggle->SetLabel(toggle);
    auto* caption = captionOf(m_mixer->window());
    // Read before the calls below change it. The caption is asked where there is one, otherwise
    // the list.
    const bool wasShown = caption ? caption->IsShown() : m_mixer->window()->IsShown();
    if (caption)
        caption->Show(m_mixerShown);
    m_mixer->window()->Show(m_mixerShown);
    m_mixerStrip->show(m_mixerShown);
    m_addSource->Show(m_mixerShown);
    m_sendExtras->Show(m_mixerShown);
    if (wasShown != m_mixerShown)
        Layout();
    // A hidden mixer keeps its old rows and doesn't start the timer; showing it again comes
    // through here and rebuilds them.
    if (!m_mixerShown)
        return;
    auto rows = mixerRows(mixerInputs(m_session));
    // An unchanged rebuild leaves the list alone, so the screen reader is not disturbed.
    if (rows != m_mixerSource.rows) {
        m_mixerSource.rows = std::move(rows);
        m_mixer->refresh(true);
    }
    if (!m_mixer->selection() && m_mixerSource.count() > 0)
        m_mixer->select(0);
    updateMixerStrip();
    // The box follows the session, which may have switched sending by itself.
    if (m_sendExtras->GetValue() != m_session.sendExtras())
        m_sendExtras->SetValue(m_session.sendExtras());
    ensureTimer();
}

// A copy of the row, so an action can go on using it after the list has been rebuilt.
std::optional<Entry> HangoutRoomView::selectedEntry() const {
    const auto row = m_mixer ? m_mixer->selection() : std::nullopt;
    if (!row || *row >= m_mixerSource.rows.size())
        return std::nullopt;
    return m_mixerSource.rows[*row];
}

// The microphone can be switched only while the session is publishing and can't be removed; extra
// sources can always be switched and removed.
void HangoutRoomView::updateMixerStrip() {
    const auto row = selectedEntry();
    if (!row) {
        m_mixerStrip->setState(std::nullopt);
        return;
    }
    const bool isMic = row->kind == Entry::Kind::Microphone;
    m_mixerStrip->setState(LevelStrip::State{.name = kit::fromUtf8(row->name),
                                             .gainPercent = row->gainPercent,
                                             .checked = rowIsOn(*row),
                                             .checkEnabled = isMic ? m_session.publishing() : true,
                                             .gainEnabled = true,
                                             .removeEnabled = !isMic});
}

// Returns null with no row selected. The items act on the row as it was when the menu opened,
// including its level, whatever is selected later.
std::unique_ptr<wxMenu> HangoutRoomView::makeMixerMenu() {
    const auto selected = selectedEntry();
    if (!selected)
        return nullptr;
    const auto row = *selected;
    auto menu = std::make_unique<wxMenu>();
    for (const auto& item : mixerMenuItems(row, m_session.publishing(), m_session.micMuted())) {
        const wxString label = kit::fromUtf8(item.label);
        switch (item.action) {
        case MixerAction::Separator:
            menu->AppendSeparator();
            break;
        case MixerAction::Toggle:
            kit::appendMenuItem(*menu, label, [this, row] { toggleSource(row); });
            break;
        case MixerAction::LevelMenu: {
            auto* levels = new wxMenu;
            for (const auto& [percent, text] : percentChoices(row.gainPercent))
                kit::appendMenuItem(*levels, kit::fromUtf8(text),
                                    [this, row, p = percent] { setGain(row, p); });
            menu->AppendSubMenu(levels, label);
            break;
        }
        case MixerAction::Louder:
            // May ask for more than the range allows, as 195 + 10 = 205; setGain brings it back to
            // 200.
            kit::appendMenuItem(*menu, label, [this, row] { setGain(row, row.gainPercent + 10); });
            break;
        case MixerAction::Quieter:
            kit::appendMenuItem(*menu, label, [this, row] { setGain(row, row.gainPercent - 10); });
            break;
        case MixerAction::CheckLevel:
            kit::appendMenuItem(*menu, label, [this, row] { checkLevel(row); });
            break;
        case MixerAction::Remove:
            kit::appendMenuItem(*menu, label, [this, row] { removeSource(row); });
            break;
        case MixerAction::AddDevice:
            kit::appendMenuItem(*menu, label, [this] { addDevice(); });
            break;
        case MixerAction::AddApp:
            kit::appendMenuItem(*menu, label, [this] { addApp(); });
            break;
        }
    }
    return menu;
}

void HangoutRoomView::showMixerActions() {
    if (auto menu = makeMixerMenu())
        m_mixer->window()->PopupMenu(menu.get());
}

void HangoutRoomView::showAddMenu(wxWindow* anchor) {
    wxMenu menu;
    kit::appendMenuItem(menu, kit::fromUtf8("Input &device…"), [this] { addDevice(); });
    kit::appendMenuItem(menu, kit::fromUtf8("&App playing sound…"), [this] { addApp(); });
    kit::popupBelow(*anchor, menu);
}

bool HangoutRoomView::onMixerKey(wxKeyEvent& event) {
    const auto row = selectedEntry();
    if (!row)
        return false;
    const int key = event.GetKeyCode();
    // Space and Delete work only without modifiers, and the arrows only with Ctrl, so other
    // combinations are passed over by returning false.
    if (noModifiers(event) && key == WXK_SPACE) {
        toggleSource(*row);
        return true;
    }
    if (noModifiers(event) && key == WXK_DELETE) {
        removeSource(*row);
        return true;
    }
    if (ctrlAlone(event) && (key == WXK_RIGHT || key == WXK_LEFT)) {
        setGain(*row, row->gainPercent + (key == WXK_RIGHT ? 10 : -10));
        return true;
    }
    return false;
}

void HangoutRoomView::setGain(const Entry& row, int percent) {
    // Limited before it is spoken, so the announced number is the one applied.
    const int clamped = std::clamp(percent, 0, 200);
    applyGain(row, clamped);
    // The source's row says the new level itself.
    kit::sayOwnChange(m_context, m_mixer->window(), row.name + ", " + std::to_string(clamped) + "%",
                      a11y::kInterrupt);
}

// Also called straight from the strip, so it limits the value itself: 250 becomes 200 and then
// 2.0. The microphone has a gain of its own, and other sources are found by name.
void HangoutRoomView::applyGain(const Entry& row, int percent) {
    const float gain = static_cast<float>(std::clamp(percent, 0, 200)) / 100.0f;
    if (row.kind == Entry::Kind::Microphone)
        m_session.setMicGain(gain);
    else
        m_session.setSourceGain(row.name, gain);
}

void HangoutRoomView::toggleSource(const Entry& row) {
    if (row.kind == Entry::Kind::Microphone) {
        m_session.setMicMuted(!m_session.micMuted());
        return;
    }
    // A source that is off is switched on; one in any other state is switched off.
    const bool on = row.state == Entry::State::Off;
    m_session.setSourceEnabled(row.name, on);
    // Asked after the switch, so the sentence can report that the source failed to start.
    const auto [state, detail] = m_session.sendMix().sourceState(row.name);
    // The source's row says its new state itself, a failure too.
    kit::sayOwnChange(m_context, m_mixer->window(), sourceSwitchedText(row.name, on, state, detail),
                      a11y::kInterrupt);
}

void HangoutRoomView::removeSource(const Entry& row) {
    if (row.kind == Entry::Kind::Microphone) {
        say("The microphone stays in the mixer", a11y::kQueue);
        return;
    }
    // Remembered before the removal, which can rebuild the list. The selection then stays at the
    // same place or moves to the last row: removing row 3 of four leaves three rows and selects
    // row 2.
    const std::size_t index = m_mixer->selection().value_or(0);
    m_session.removeSource(row.name);
    if (m_mixerSource.count() > 0)
        m_mixer->select(std::min(index, m_mixerSource.count() - 1));
    updateMixerStrip();
    say("Removed " + row.name, a11y::kQueue);
}

void HangoutRoomView::addDevice() {
    // Asked anew each time, so a device plugged in since the last time is offered.
    const auto names = m_seams.inputNames();
    if (names.empty()) {
        say("No input devices found", a11y::kQueue);
        return;
    }
    const auto chosen = m_seams.chooseOne(
        this, "Add input device",
        "Choose the device to send, such as a second microphone or a virtual cable.", names);
    // A cancelled dialog adds nothing and says nothing.
    if (chosen)
        addExtraInput({.kind = hangout::ExtraInput::Kind::Device, .name = *chosen});
}

void HangoutRoomView::addApp() {
    const auto apps = m_seams.soundApps();
    // Tells "can't be done here" from "nothing is playing", since only the second is worth trying
    // again.
    if (!apps) {
        say(kNoAppCapture, a11y::kQueue);
        return;
    }
    if (apps->empty()) {
        say("No apps are playing sound right now. Start the app's audio, then try again.", a11y::kQueue);
        return;
    }
    const auto chosen =
        m_seams.chooseOne(this, "Add app", "Choose the app to send. Only its sound goes out.", *apps);
    if (chosen)
        addExtraInput({.kind = hangout::ExtraInput::Kind::App, .name = *chosen});
}

void HangoutRoomView::addExtraInput(hangout::ExtraInput input) {
    // Copied before the input is moved into the session, because the name is still needed below.
    const std::string name = input.name;
    if (!m_session.addSource(std::move(input))) {
        say(name + " is already in the mixer", a11y::kQueue);
        return;
    }
    const auto [state, detail] = m_session.sendMix().sourceState(name);
    const auto text = sourceAddedText(name, state, detail, m_session.sendExtras());
    // Selects the new row by its key, as its position depends on how the rows are ordered. The
    // strip is then set to match before the list takes the focus.
    m_mixer->selectKey(sourceKey(name));
    updateMixerStrip();
    m_mixer->focus();
    say(text, a11y::kQueue);
}

// Level check and meter

float HangoutRoomView::entryLevel(const Entry& row) {
    if (row.kind != Entry::Kind::Microphone) {
        // Each reading starts the source's level over, so the next one covers only the time since.
        // Within a tick, cachedLevel is the one to call.
        auto& mix = m_session.sendMix();
        const float level = mix.level(row.name);
        mix.resetLevel(row.name);
        return level;
    }
    // The view's own capture comes first while it runs, then the session's level if it is
    // publishing. With neither the level is zero.
    if (m_checkCapture && m_checkCapture->running())
        return m_checkCapture->level();
    return m_session.publishing() ? m_session.micLevel() : 0.0f;
}

float HangoutRoomView::cachedLevel(LevelCache& cache, const Entry& row) {
    // A source's level resets when read: the meter and a check in the same tick share one reading.
    const auto key = mixerKey(row);
    // Without this, the second reader in a tick would get a level that had just been reset.
    if (const auto it = cache.find(key); it != cache.end())
        return it->second;
    return cache[key] = entryLevel(row);
}

// Only starts the check: onTimer gathers the peak and speaks the result. A second request during a
// check is ignored.
void HangoutRoomView::checkLevel(const Entry& row) {
    if (m_checking)
        return;
    if (row.kind != Entry::Kind::Microphone) {
        const auto [state, detail] = m_session.sendMix().sourceState(row.name);
        if (const auto refusal = levelCheckRefusal(row.name, state, detail); !refusal.empty()) {
            say(refusal, a11y::kQueue);
            return;
        }
        // Drops whatever was measured before, so an earlier loud moment does not count.
        m_session.sendMix().resetLevel(row.name);
        say("Listening to " + row.name, a11y::kQueue);
    } else {
        // The view opens the microphone only when the session isn't sending it. The samples are
        // thrown away, as only the level is read; a failure to open is spoken and the check
        // doesn't start.
        if (!m_session.publishing() && m_checkCapture) {
            if (auto error =
                    m_checkCapture->open(m_session.audioPrefs().inputDevice, [](int16_t*, std::size_t) {})) {
                say(*error, a11y::kQueue);
                return;
            }
        }
        say("Listening. Say something.", a11y::kQueue);
    }
    // Kept as a copy, so the check stays on this source when the selection moves.
    m_checkEntry = row;
    m_checking = true;
    m_checkPeak = 0.0f;
    m_checkTicks = 0;
    ensureTimer();
}

// Feeds the meter from the selected row and the check from its own entry. They may be different
// sources, or one source read once through the cache.
void HangoutRoomView::onTimer() {
    // Stops itself here when it is no longer needed; ensureTimer starts it again.
    if (!m_mixerShown && !m_checking) {
        m_timer->stop();
        return;
    }
    LevelCache cache;
    // The meter is skipped while the view can't be seen, but a running check carries on below.
    if (m_mixerShown && IsShownOnScreen()) {
        float level = 0.0f;
        // Shows the level after the gain, capped at full: 0.8 at 150% would be 1.2 and shows as
        // 1.0. A source that is neither on nor sending shows zero.
        if (const auto row = selectedEntry();
            row && (row->state == Entry::State::On || row->state == Entry::State::Sending))
            level = std::min(1.0f, cachedLevel(cache, *row) * static_cast<float>(row->gainPercent) / 100.0f);
        m_mixerStrip->setLevel(level);
    }
    if (!m_checking)
        return;
    // The peak is kept without the gain, which is handed to levelCheckResult separately.
    m_checkPeak = std::max(m_checkPeak, cachedLevel(cache, m_checkEntry));
    // Ticks 1 to 14 only gather; the fifteenth ends the check.
    if (++m_checkTicks < kSourceCheckTicks)
        return;
    m_checking = false;
    if (m_checkEntry.kind == Entry::Kind::Microphone) {
        // Releases the microphone if the check opened it.
        if (m_checkCapture)
            m_checkCapture->stop();
        say(levelCheckResult(m_checkPeak, m_session.sendMix().micGain.load()), a11y::kQueue);
        return;
    }
    // The source may have been removed while it was being checked. It is looked up again for its
    // present gain, and if it is gone nothing is said.
    const auto sources = m_session.sendMix().sources();
    const auto it = std::find_if(sources.begin(), sources.end(),
                                 [&](const hangout::ExtraInput& s) { return s.name == m_checkEntry.name; });
    if (it != sources.end())
        say(m_checkEntry.name + ": " + levelCheckResult(m_checkPeak, it->gain), a11y::kQueue);
}

} // namespace sonvela::ui
