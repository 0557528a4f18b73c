/*
 * Paints the level bar and builds one row of sound controls around it. State flows in through
 * setState and setLevel; the member's actions flow out through onGain, onToggle and onRemove,
 * which are looked up when an event comes, so they may be set after construction or left empty. A
 * drag flag kept by the slider's scroll handlers tells setState when to leave the slider alone.
 * Controls are switched on and off through one helper that first moves the focus off them.
 */
#include "ui/hangouts/level_strip.h"

#include "a11y/accessible_object.h"
#include "kit/accessibility.h"
#include "kit/text_helpers.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>

namespace sonvela::ui {

namespace {

const wxColour& warningColour() {
    static const wxColour colour(200, 40, 40);
    return colour;
}

// Climbs from the focused window through its parents, so focus on an inner child of a control
// counts as the control's own. The climb ends at a top-level window, so focus in a dialog isn't
// credited to controls of the window that owns it.
bool hasFocus(const wxWindow* control) {
    const wxWindow* focus = wxWindow::FindFocus();
    for (; focus; focus = focus->GetParent()) {
        if (focus == control)
            return true;
        if (focus->IsTopLevel())
            break;
    }
    return false;
}

} // namespace

LevelMeter::LevelMeter(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, parent->FromDIP(wxSize(120, 12)),
               wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE, "level_meter") {
    // wxAutoBufferedPaintDC needs this style; it also keeps the background from being erased
    // before each paint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &LevelMeter::onPaint, this);
}

void LevelMeter::setLevel(float level) {
    if (m_state.feed(level))
        Refresh(false);
}

void LevelMeter::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW), 1, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW), wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(0, 0, size.x, size.y);
    // The bar lies inside a one-pixel frame: a meter 120 pixels wide at level 0.5 fills 118 * 0.5
    // = 59 pixels.
    const long fill = std::lround(static_cast<double>(size.x - 2) * static_cast<double>(m_state.level));
    if (fill > 0 && IsThisEnabled() && IsEnabled()) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(
            wxBrush(m_state.hot ? warningColour() : wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT),
                    wxBRUSHSTYLE_SOLID));
        dc.DrawRectangle(1, 1, static_cast<int>(fill), size.y - 2);
    }
}

// The controls are children of the given parent, which destroys them; the strip only points at
// them. Their handlers capture the strip, so it must live as long as they can send events. Placing
// the sizer in a layout is left to the caller.
LevelStrip::LevelStrip(wxWindow* parent, Options options) : m_fallbackFocus(options.fallbackFocus) {
    sizer = new wxBoxSizer(wxHORIZONTAL);
    const int gap = parent->FromDIP(4);
    const auto add = [&](wxWindow* control) {
        control->DisableFocusFromKeyboard();
        sizer->Add(control, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, gap);
    };

    m_name = kit::newPlainText(parent, "", wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    m_name->SetMinSize(wxSize(parent->FromDIP(170), -1));
    m_name->SetFont(m_name->GetFont().Bold());
    add(m_name);

    // Made even when no box is wanted, because the spacer's width is measured from it.
    auto* check = new wxCheckBox(parent, wxID_ANY, "On");
    if (options.withCheck) {
        m_check = check;
        m_check->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
            if (onToggle)
                onToggle(e.IsChecked());
        });
        add(m_check);
    } else {
        // A spacer of the box's width keeps strips with and without it lined up.
        sizer->Add(check->GetBestSize().x, 0, 0, wxLEFT | wxRIGHT, gap);
        check->Destroy();
    }

    m_caption = kit::newPlainText(parent, options.label);
    // Captions up to 60 DIP take the same width, so the sliders of several strips line up; a
    // longer caption widens its own.
    m_caption->SetMinSize(wxSize(std::max(parent->FromDIP(60), m_caption->GetBestSize().x), -1));
    add(m_caption);

    m_slider = new wxSlider(parent, wxID_ANY, 100, 0, 200, wxDefaultPosition,
                            wxSize(parent->FromDIP(260), -1), wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    m_slider->SetTickFreq(100);
    m_slider->SetPageSize(10);
    m_slider->SetToolTip("100% is as it comes in");
    kit::nameAfterCaption(m_slider, m_caption);
    kit::setValueText(m_slider, [slider = m_slider] { return kit::percentText(slider->GetValue()); });
    // The toolkit sends the value event after the matching scroll event, except at the end of a
    // track: the drag flag follows the scroll events, onGain the value events.
    m_slider->Bind(wxEVT_SCROLL_THUMBTRACK, [this](wxScrollEvent& e) {
        m_dragging = true;
        e.Skip();
    });
    m_slider->Bind(wxEVT_SCROLL_THUMBRELEASE, [this](wxScrollEvent& e) {
        m_dragging = false;
        e.Skip();
    });
    // Either this or the thumb release ends a drag. If the flag stayed set, setState would go on
    // ignoring new gains.
    m_slider->Bind(wxEVT_SCROLL_CHANGED, [this](wxScrollEvent& e) {
        m_dragging = false;
        e.Skip();
    });
    m_slider->Bind(wxEVT_SLIDER, [this](wxCommandEvent& e) {
        showGain(e.GetInt());
        if (onGain)
            onGain(e.GetInt());
    });
    add(m_slider);

    m_percent = kit::newPlainText(parent, "100%", wxST_NO_AUTORESIZE);
    // Sized for the widest value, so the controls to the right don't shift when 95% becomes 100%.
    m_percent->SetMinSize(wxSize(m_percent->GetTextExtent("200%").x + gap, -1));
    add(m_percent);

    if (options.withMeter) {
        m_meter = new LevelMeter(parent);
        add(m_meter);
    }
    if (options.withRemove) {
        m_remove = new wxButton(parent, wxID_ANY, "Remove");
        m_remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            if (onRemove)
                onRemove();
        });
        add(m_remove);
    }
    // A new strip starts idle: no name, 100%, and its switchable controls disabled.
    setState(std::nullopt);
}

LevelStrip::~LevelStrip() = default;

// The focus has to move before the control is disabled, or the keyboard would be left on a window
// that takes no keys. Without a fallback window the focus isn't moved.
void LevelStrip::enableKeepingFocus(wxWindow* control, bool on) {
    if (!on && m_fallbackFocus && hasFocus(control))
        m_fallbackFocus->SetFocus();
    control->Enable(on);
}

void LevelStrip::showGain(int percent) {
    const wxString text = wxString::Format("%d%%", percent);
    if (m_percent->GetLabel() != text)
        m_percent->SetLabel(text);
}

void LevelStrip::setState(const std::optional<State>& state) {
    const wxString name = state ? state->name : wxString();
    if (m_name->GetLabel() != name) {
        m_name->SetLabel(name);
        m_name->SetToolTip(name);
    }
    if (m_check) {
        // "On" alone says nothing of what is on: the box is named after the sound it switches.
        const wxString boxName = name.empty() ? wxString("On") : name + " on";
        // Set only on a real change, since setState may be called often with the same name.
        if (wxString::FromUTF8(sonvela::a11y::accessibleName(m_check)) != boxName)
            kit::setAccessibleName(m_check, boxName);
        enableKeepingFocus(m_check, state && state->checkEnabled);
        const bool want = state && state->checked;
        // SetValue on a check box or slider sends no command event, which is why showing a state
        // never reaches onToggle or onGain.
        if (m_check->GetValue() != want)
            m_check->SetValue(want);
    }
    const bool gain = state && state->gainEnabled;
    m_caption->Enable(gain);
    enableKeepingFocus(m_slider, gain);
    // Limited to the slider's range, so a gain of 250 shows as 200%.
    const int percent = state ? std::clamp(state->gainPercent, 0, 200) : 100;
    // While the member drags the thumb, the slider and its percent show what they are doing.
    if (!m_dragging) {
        if (m_slider->GetValue() != percent)
            m_slider->SetValue(percent);
        showGain(percent);
    }
    if (m_meter) {
        // A disabled meter paints just its frame, so an idle strip's bar is empty even though one
        // zero reading only lowers a level of 0.5 to 0.35.
        m_meter->Enable(state.has_value());
        if (!state)
            m_meter->setLevel(0.0f);
    }
    if (m_remove)
        enableKeepingFocus(m_remove, state && state->removeEnabled);
}

void LevelStrip::setLevel(float level) {
    if (m_meter)
        m_meter->setLevel(level);
}

// Compares the window itself and doesn't climb its parents as hasFocus does. Optional controls
// that weren't made are null and skipped.
bool LevelStrip::contains(const wxWindow* window) const {
    if (!window)
        return false;
    for (const wxWindow* own :
         {static_cast<const wxWindow*>(m_name), static_cast<const wxWindow*>(m_check),
          static_cast<const wxWindow*>(m_caption), static_cast<const wxWindow*>(m_slider),
          static_cast<const wxWindow*>(m_percent), static_cast<const wxWindow*>(m_meter),
          static_cast<const wxWindow*>(m_remove)})
        if (own && own == window)
            return true;
    return false;
}

// ShowItems doesn't lay the parent out again; that is up to the caller.
void LevelStrip::show(bool shown) {
    sizer->ShowItems(shown);
}

} // namespace sonvela::ui
