/*
 * Offers the choice of what closing the main window does and stores it in app::Prefs as soon as it
 * changes, with a hint below that explains the tray.
 */
#include "ui/settings/window_page.h"

#include "context/prefs.h"
#include "kit/view_panel.h"

#include <wx/choice.h>
#include <wx/stattext.h>

namespace sonvela::ui {

namespace {

class WindowPage final : public kit::ViewPanel {
public:
    explicit WindowPage(wxWindow* parent) : kit::ViewPanel(parent) {}

protected:
    void initUi() override {
        // The selection is cast to and from app::CloseAction, so the items must stay in the order
        // of its values: "Ask" is 0 and "Exit" is 2.
        auto* close = addChoice({.caption = "&When you close the window",
                                 .items = {"Ask", "Keep running in the tray", "Exit"},
                                 .selection = static_cast<int>(app::Prefs::closeAction()),
                                 .onChange = [](int selection) {
                                     // A choice control reports -1 for no selection; that must not
                                     // be cast and stored.
                                     if (selection >= 0 && selection <= 2)
                                         app::Prefs::setCloseAction(static_cast<app::CloseAction>(selection));
                                 }});
        close->SetName("close");
        addHint(
            {.text =
                 "In the tray, a hangout and anything playing keep going. The show or hide hotkey, or "
                 "Sonvela's icon in the notification area, brings the window back. File, Exit always quits.",
             .control = close})
            ->SetName("close_about");
    }
};

} // namespace

// The parent window owns and deletes the page.
kit::ViewPanel* makeWindowPage(wxWindow* parent) {
    return new WindowPage(parent);
}

} // namespace sonvela::ui
