#pragma once

#include <wx/frame.h>

namespace sonvela::app {

struct AppContext;

/// The program's main window.
class MainFrame : public wxFrame {
public:
    explicit MainFrame(AppContext& context);

    /// Shows, restores and raises the window: a second start asked for it.
    void bringForward();

private:
    AppContext& m_context;
};

} // namespace sonvela::app
