#include "app/toolkit_log.h"

#include <spdlog/spdlog.h>
#include <wx/log.h>

namespace sonvela::app {
namespace {

class ToolkitLog final : public wxLog {
protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override {
        const std::string line = text.utf8_string();
        if (level <= wxLOG_Error)
            spdlog::error("toolkit: {}", line);
        else if (level == wxLOG_Warning)
            spdlog::warn("toolkit: {}", line);
        else if (level <= wxLOG_Info)
            spdlog::info("toolkit: {}", line);
        else
            spdlog::debug("toolkit: {}", line);
    }
};

} // namespace

void installToolkitLog() {
    delete wxLog::SetActiveTarget(new ToolkitLog);
    // Once the toolkit has taken this target down as it closes, a late message must not bring up its
    // own boxes in its place: those are built after the application object has gone.
    wxLog::DontCreateOnDemand();
}

} // namespace sonvela::app
