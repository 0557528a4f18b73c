#pragma once
// The window around the composer: its title, size and remembered place, F1 for help, and the close
// rule that asks before a take, an upload or a typed title is thrown away.

#include "core/signal.h"

#include <wx/frame.h>

#include <functional>
#include <string>

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

class ComposeView;

class ComposeFrame final : public wxFrame {
public:
    /// Builds the window over `parent` (the main window); it is not shown yet. `onHelp` runs on F1.
    ComposeFrame(wxWindow* parent, app::AppContext& context, std::function<void()> onHelp);
    ~ComposeFrame() override;

    /// Restores and raises the window and gives the focus back where it was.
    void bringToFront();
    /// Makes that bubble the preferred destination of the composer.
    void preferBubble(const std::string& bubbleId);
    /// Closes without the discard question (the member signed out, or the program restarts).
    void closeWithoutAsking();

    ComposeView& view() { return *m_view; }

private:
    void onClose(wxCloseEvent& event);
    void onKey(wxKeyEvent& event);

    ComposeView* m_view = nullptr;
    bool m_closing = false;
    std::function<void()> m_onHelp;
    app::AppContext& m_context;
    Connection m_closeWork;
};

} // namespace sonvela::ui
