#include "kit/accessibility.h"

#include "a11y/accessible_object.h"

#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <map>

namespace kit {

namespace {

// ATK offers no per-query hook for a value text, so the live value is kept here and written into the
// control's accessible description whenever it is set or announced as changed.
std::map<wxWindow*, std::function<wxString()>>& liveValues() {
    static std::map<wxWindow*, std::function<wxString()>> values;
    return values;
}

void setLiveDescription(wxWindow* control) {
    auto it = liveValues().find(control);
    if (it != liveValues().end() && it->second)
        sonvela::a11y::setAccessibleDescription(control, it->second().utf8_string());
}

void forgetOnDestroy(wxWindow* control) {
    control->Bind(wxEVT_DESTROY, [control](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == control)
            liveValues().erase(control);
        event.Skip();
    });
}

// An empty caption names nothing: the control keeps the name it has, tied to no label.
void applyCaption(wxWindow* control, wxStaticText* caption) {
    const wxString name = captionName(caption);
    if (name.empty()) {
        sonvela::a11y::clearLabelRelation(control, caption);
        return;
    }
    setAccessibleName(control, name);
    sonvela::a11y::setLabelRelation(control, caption);
}

} // namespace

wxString captionName(const wxStaticText* caption) {
    if (!caption)
        return {};
    wxString name = caption->GetLabelText();
    name.Replace("\n", " ");
    return name.Trim(true).Trim(false);
}

void nameAfterCaption(wxWindow* control, wxStaticText* caption) {
    if (!control || !caption)
        return;
    applyCaption(control, caption);
    // Realising a widget can give it a fresh accessible name of the toolkit's own.
    control->Bind(wxEVT_CREATE, [control, caption = wxWeakRef<wxStaticText>(caption)](wxWindowCreateEvent& e) {
        if (e.GetWindow() == control && caption)
            applyCaption(control, caption.get());
        e.Skip();
    });
    sonvela::a11y::onLabelTextChanged(caption, [control = wxWeakRef<wxWindow>(control), caption] {
        if (control)
            applyCaption(control.get(), caption);
    });
}

void markAsStatus(wxWindow* text) {
    sonvela::a11y::markAsStatusBar(text);
}

void setAccessibleName(wxWindow* control, const wxString& name) {
    sonvela::a11y::setAccessibleName(control, name.utf8_string());
}

void setAccessibleDescription(wxWindow* control, const wxString& description) {
    if (!control)
        return;
    // The entry stays, emptied, so that a live value set again later is not hooked twice.
    if (auto it = liveValues().find(control); it != liveValues().end())
        it->second = nullptr;
    sonvela::a11y::setAccessibleDescription(control, description.utf8_string());
}

void setAccessibleValue(wxWindow* control, const wxString& name, std::function<wxString()> value) {
    if (!control)
        return;
    setAccessibleName(control, name);
    const bool known = liveValues().count(control) > 0;
    liveValues()[control] = std::move(value);
    if (!known) {
        forgetOnDestroy(control);
        // A slider moved by the member or by code (a playing voxlet) describes its new place.
        if (dynamic_cast<wxSlider*>(control))
            sonvela::a11y::onSliderValueChanged(control, [control] { setLiveDescription(control); });
    }
    notifyValueChanged(control);
}

void notifyValueChanged(wxWindow* control) {
    if (!control)
        return;
    setLiveDescription(control);
    sonvela::a11y::notifyAccessibleValueChanged(control);
}

void setAccessibleStatusLine(wxWindow* control, const wxString& name, std::function<wxString()> value) {
    if (!control)
        return;
    sonvela::a11y::markAsStatusBar(control);
    setAccessibleValue(control, name, std::move(value));
}

} // namespace kit
