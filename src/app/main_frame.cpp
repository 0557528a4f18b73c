#include "app/main_frame.h"

#include "app/app_context.h"

#include <spdlog/spdlog.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace sonvela::app {

MainFrame::MainFrame(AppContext& context)
    : wxFrame(nullptr, wxID_ANY, "Sonvela", wxDefaultPosition, wxSize(900, 640)), m_context(context) {
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(panel, wxID_ANY, "Sonvela"), 0, wxALL, 12);
    panel->SetSizer(sizer);
}

void MainFrame::bringForward() {
    spdlog::info("app: asked to come forward");
    Show(true);
    if (IsIconized()) Iconize(false);
    Raise();
    RequestUserAttention();
}

} // namespace sonvela::app
