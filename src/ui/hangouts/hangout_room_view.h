#pragma once
// The joined hangout's room: the primary button (hand or microphone), "Leave hangout", the mixer
// toggle, the status line, the People list with the selected person's volume, the mixer with its
// level strip, and the chat. It reads the session and calls its operations; every change of the
// session refreshes it.

#include "core/cancel_token.h"
#include "core/signal.h"
#include "kit/view_panel.h"
#include "ui/feeds/view_timer.h"
#include "ui/hangouts/level_strip.h"
#include "ui/hangouts/room_sources.h"
#include "ui/hangouts/speaking_hold.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxButton;
class wxCheckBox;
class wxKeyEvent;
class wxMenu;
class wxStaticText;
class wxTextCtrl;

namespace sonvela::app {
struct AppContext;
}
namespace sonvela::hangout {
class HangoutSession;
class MicPort;
} // namespace sonvela::hangout
namespace sonvela::platform {
class Clock;
}

namespace sonvela::ui {

/// What the room takes from the system; an empty entry uses the real one.
struct HangoutRoomSeams {
    TimerFactory timers;
    /// The time the People list's speaking hold counts in.
    const platform::Clock* clock = nullptr;
    std::function<std::unique_ptr<hangout::MicPort>()> makeCapture;
    std::function<std::vector<std::string>()> inputNames;
    /// The programs playing sound; none when program sound cannot be captured here.
    std::function<std::optional<std::vector<std::string>>()> soundApps;
    /// Picks one of `names` in a modal list; none when cancelled.
    std::function<std::optional<std::string>(wxWindow* parent, const std::string& title,
                                             const std::string& message,
                                             const std::vector<std::string>& names)>
        chooseOne;
    /// Asks for a ban's length: an index into banChoices(), none when cancelled.
    std::function<std::optional<std::size_t>(wxWindow* parent, const std::string& name)> chooseBan;
};
HangoutRoomSeams& hangoutRoomSeams();

class HangoutRoomView final : public kit::ViewPanel {
public:
    HangoutRoomView(wxWindow* parent, app::AppContext& context, hangout::HangoutSession& session);
    ~HangoutRoomView() override;

    wxWindow* focusTarget() override;
    /// Brings the view up to date with the session.
    void refresh();
    /// Whether the People list holds anyone yet: a room opens before its people come.
    bool hasPeople() const;
    /// Told once, when the People list first holds someone.
    std::function<void()> onPeopleCame;

    bool mixerShown() const { return m_mixerShown; }
    void toggleMixer(bool show, bool focus);

    // Person actions
    std::unique_ptr<wxMenu> makePersonMenu();
    void showPersonActions();
    void stepPersonVolume(const hangout::HangoutPerson& person, int step);
    void toggleCentred(const hangout::HangoutPerson& person);
    void confirmBan(const hangout::HangoutPerson& person);
    // Chat
    void sendChat();
    std::unique_ptr<wxMenu> makeChatMenu(std::size_t row);
    // Mixer
    std::unique_ptr<wxMenu> makeMixerMenu();
    void checkLevel(const format::MixerEntry& row);
    void toggleSource(const format::MixerEntry& row);
    void removeSource(const format::MixerEntry& row);
    void setGain(const format::MixerEntry& row, int percent);
    void addDevice();
    void addApp();
    /// One tick of the 100 ms timer: the meter and a running level check.
    void onTimer();

    kit::VirtualList* peopleList() const { return m_people; }
    kit::VirtualList* chatList() const { return m_chat; }
    kit::VirtualList* mixerList() const { return m_mixer; }
    const RosterSource& roster() const { return m_roster; }
    const HangoutChatSource& chat() const { return m_chatSource; }
    const MixerListSource& mixerSource() const { return m_mixerSource; }
    wxButton* primaryButton() const { return m_primary; }
    wxButton* leaveButton() const { return m_leave; }
    wxButton* mixerToggle() const { return m_mixerToggle; }
    wxCheckBox* sendExtrasBox() const { return m_sendExtras; }
    wxButton* sendButton() const { return m_send; }
    wxTextCtrl* composer() const { return m_composer; }
    wxStaticText* statusLine() const { return m_status; }
    /// Why the room carries no sound; hidden while it does.
    wxStaticText* noSoundLine() const { return m_noSound; }
    LevelStrip& personStrip() { return *m_personStrip; }
    LevelStrip& mixerStrip() { return *m_mixerStrip; }
    bool checking() const { return m_checking; }

protected:
    void initUi() override;

private:
    using LevelCache = std::map<std::string, float>;

    void primaryAction();
    std::string primaryLabel() const;
    bool heardMuted() const;
    void refreshPeople();
    void holdSpeakingUntil(std::optional<SpeakingHold::TimePoint> due, SpeakingHold::TimePoint now);
    void showPersonVolume();
    bool onPeopleKey(wxKeyEvent& event);
    std::optional<hangout::HangoutPerson> selectedPerson() const;
    void onChatLine(const hangout::ChatLine& line);
    void refreshMixer();
    void showMixerActions();
    void showAddMenu(wxWindow* anchor);
    bool onMixerKey(wxKeyEvent& event);
    void updateMixerStrip();
    std::optional<format::MixerEntry> selectedEntry() const;
    void applyGain(const format::MixerEntry& row, int percent);
    void addExtraInput(hangout::ExtraInput input);
    void ensureTimer();
    float entryLevel(const format::MixerEntry& row);
    float cachedLevel(LevelCache& cache, const format::MixerEntry& row);
    bool focusInMixer() const;
    void say(const std::string& text, int mode);

    app::AppContext& m_context;
    hangout::HangoutSession& m_session;
    HangoutRoomSeams m_seams;
    RosterSource m_roster;
    HangoutChatSource m_chatSource;
    MixerListSource m_mixerSource;
    kit::VirtualList* m_people = nullptr;
    kit::VirtualList* m_chat = nullptr;
    kit::VirtualList* m_mixer = nullptr;
    std::unique_ptr<LevelStrip> m_personStrip;
    std::unique_ptr<LevelStrip> m_mixerStrip;
    bool m_mixerShown = false;
    format::MixerEntry m_checkEntry;
    bool m_checking = false;
    float m_checkPeak = 0.0f;
    int m_checkTicks = 0;
    std::unique_ptr<hangout::MicPort> m_checkCapture;
    std::unique_ptr<ViewTimer> m_timer;
    SpeakingHold m_speakingHold;
    /// Shows a change of speaking that the hold kept back, once it is due.
    std::unique_ptr<ViewTimer> m_holdTimer;
    bool m_sending = false;
    CancelToken m_token;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    wxButton* m_primary = nullptr;
    wxButton* m_leave = nullptr;
    wxButton* m_mixerToggle = nullptr;
    wxStaticText* m_status = nullptr;
    wxStaticText* m_noSound = nullptr;
    wxButton* m_addSource = nullptr;
    wxCheckBox* m_sendExtras = nullptr;
    wxTextCtrl* m_composer = nullptr;
    wxButton* m_send = nullptr;
    sonvela::Connection m_changedConnection;
    sonvela::Connection m_chatConnection;
};

} // namespace sonvela::ui
