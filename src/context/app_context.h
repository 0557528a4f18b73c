#pragma once
// The one record every screen receives: non-owning pointers to the services, the current view stack,
// the reaction types, the program-wide follow and block listener lists, and two main-window hooks.
// It lives on the UI thread; worker code never touches it.

#include "context/close_work.h"
#include "context/work_shelf.h"
#include "core/signal.h"
#include "sdk/models/reaction_type.h"
#include "sdk/models/voxlet.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonvela {
class Executor;
namespace a11y {
class Announcer;
}
namespace auth {
class AuthManager;
}
namespace api {
class ApiClient;
}
namespace playback {
class PlaybackController;
}
namespace upload {
class Uploader;
}
namespace realtime {
class RealtimeService;
}
namespace hangout {
class HangoutSession;
}
namespace update {
class UpdateService;
}
namespace ui {
class Avatars;
class AudioSaves;
} // namespace ui
} // namespace sonvela
namespace kit {
class ViewStack;
}

namespace sonvela::app {

class AppSounds;
class GlobalHotkeys;

struct AppContext {
    a11y::Announcer* announcer = nullptr;
    auth::AuthManager* auth = nullptr;
    api::ApiClient* api = nullptr;
    playback::PlaybackController* playback = nullptr;
    upload::Uploader* uploader = nullptr;
    realtime::RealtimeService* realtime = nullptr;
    hangout::HangoutSession* hangout = nullptr;
    AppSounds* sounds = nullptr;
    Executor* executor = nullptr;
    update::UpdateService* updates = nullptr; ///< see its available()
    ui::Avatars* avatars = nullptr;
    ui::AudioSaves* audioSaves = nullptr; ///< the "Save audio…" downloads, each on its own thread
    GlobalHotkeys* hotkeys = nullptr;     ///< set by the main window
    kit::ViewStack* stack = nullptr;      ///< the current tab's view stack, set by the main window
    std::vector<sdk::models::ReactionType> reactionTypes; ///< filled by the start-up request
    std::function<void()> refreshCounts = [] {};
    Signal<const std::string&, const std::string&>
        followChanged;                             ///< profile id, "following"/"pending"/"none"
    Signal<const std::string&, bool> blockChanged; ///< profile id, blocked
    std::function<void(const std::string&)> openCompose = [](const std::string&) {};
    /// Windows with unsaved work (the compose window) answer here before they are closed for them.
    CloseWorkSignal closeWork;
    /// Work that outlives its page, one piece per thing it is about (a playlist's edits, the voice
    /// messages and audio comments not yet sent: app::KeptTakes).
    WorkShelf work;
    /// A change the service confirmed to a voxlet (reaction, bookmark, edit), told to every screen that
    /// lists it, also when the screen that asked has closed.
    Signal<const sdk::models::Voxlet&> voxletChanged;
    /// A voxlet the service removed, by public id.
    Signal<const std::string&> voxletRemoved;
    /// The text left in a conversation's message box, by conversation id, for this run: a page that
    /// leaves keeps it here and the next page of that conversation shows it again. Shared so that a
    /// send answered after its page has gone can still give its text back.
    std::shared_ptr<std::map<std::int64_t, std::string>> messageDrafts =
        std::make_shared<std::map<std::int64_t, std::string>>();
    /// The text of a comment that failed to post after its voxlet's page had gone, by voxlet public id:
    /// the next comments pane of that voxlet shows it again.
    std::shared_ptr<std::map<std::string, std::string>> commentDrafts =
        std::make_shared<std::map<std::string, std::string>>();
};

} // namespace sonvela::app
