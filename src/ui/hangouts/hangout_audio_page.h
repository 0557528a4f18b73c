#pragma once
// The settings dialog's "Hangouts" page: microphone, output, speakers or headphones, echo
// cancellation, spatial audio, the hangout volume and a spoken microphone level check. Every change
// goes to the hangout session at once and is stored under "/Hangouts".

#include "ui/feeds/view_timer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class wxWindow;

namespace kit {
class ViewPanel;
}
namespace sonvela::app {
struct AppContext;
}
namespace sonvela::hangout {
class MicPort;
}

namespace sonvela::ui {

/// Builds the page (not yet initialised) on the dialog's notebook.
kit::ViewPanel* makeHangoutAudioPage(wxWindow* parent, app::AppContext& ctx);

/// What the page takes from the system; an empty entry uses the real one.
struct HangoutAudioPageSeams {
    std::function<std::vector<std::string>()> inputNames;
    std::function<std::vector<std::string>()> outputNames;
    /// The level check's own microphone capture.
    std::function<std::unique_ptr<hangout::MicPort>()> makeCapture;
    /// The 100 ms level timer and the 400 ms apply delay, made in that order.
    TimerFactory timers;
};

/// The seams every page made by makeHangoutAudioPage uses (tests fill them).
HangoutAudioPageSeams& hangoutAudioPageSeams();

} // namespace sonvela::ui
