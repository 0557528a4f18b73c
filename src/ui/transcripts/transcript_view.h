#pragma once
// The transcript of one voxlet as one read-only text the caret moves through, asked for again every
// 10 seconds while the service is making it; "Play from here" starts at the word under the caret.

#include "core/result.h"
#include "kit/view_panel.h"
#include "sdk/models/voxlet.h"
#include "sdk/models/voxlet_transcript.h"
#include "ui/feeds/view_timer.h"

#include <memory>
#include <optional>

class wxButton;
class wxTextCtrl;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

class TranscriptView final : public kit::ViewPanel {
public:
    TranscriptView(wxWindow* parent, app::AppContext& context, sdk::models::Voxlet voxlet,
                   TimerFactory timers = toolkitTimers());
    ~TranscriptView() override;

    wxWindow* focusTarget() override;
    wxTextCtrl* textBox() const { return m_text; }
    wxButton* playButton() const { return m_play; }
    bool polling() const { return m_pollTimer && m_pollTimer->running(); }
    void playFromHere();

protected:
    void initUi() override;

private:
    void load();
    void apply(const Result<sdk::models::TranscriptResponse>& reply);

    app::AppContext& m_context;
    sdk::models::Voxlet m_voxlet;
    std::optional<sdk::models::Transcript> m_transcript;
    TimerFactory m_timers;
    std::unique_ptr<ViewTimer> m_pollTimer;
    wxTextCtrl* m_text = nullptr;
    wxButton* m_play = nullptr;
};

} // namespace sonvela::ui
