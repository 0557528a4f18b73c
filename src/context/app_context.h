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
    /// Work that outlives its page, one piece per thing it is about (a playlist's edits; the member's
    /// kept work: the voice takes, the composer's voxlet and the texts in boxes, app::KeptTakes).
    WorkShelf work;
    /// A change the service confirmed to a voxlet (reaction, bookmark, edit), told to every screen that
    /// lists it, also when the screen that asked has closed.
    Signal<const sdk::models::Voxlet&> voxletChanged;
    /// A voxlet the service removed, by public id.
    Signal<const std::string&> voxletRemoved;
};

} // namespace sonvela::app
