#pragma once
// The sound controls of the room view: a drawn level bar that never takes the focus, and one row of
// controls for one sound (bold name, optional "On" box, a 0-200 % gain slider with its percent,
// optional meter and "Remove"), kept out of Tab navigation.

#include "ui/hangouts/level_scale.h"

#include <wx/string.h>
#include <wx/window.h>

#include <functional>
#include <optional>

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxPaintEvent;
class wxScrollEvent;
class wxSlider;
class wxStaticText;

namespace sonvela::ui {

class LevelMeter final : public wxWindow {
public:
    explicit LevelMeter(wxWindow* parent);
    /// A linear level, 1.0 = full scale; repaints only when the bar moves or turns hot.
    void setLevel(float level);
    const MeterState& state() const { return m_state; }

    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

private:
    void onPaint(wxPaintEvent& event);

    MeterState m_state;
};

class LevelStrip {
public:
    struct Options {
        wxWindow* fallbackFocus = nullptr;
        wxString label;
        bool withCheck = false;
        bool withMeter = false;
        bool withRemove = false;
    };
    struct State {
        wxString name;
        int gainPercent = 100;
        bool checked = false;
        bool checkEnabled = false;
        bool gainEnabled = false;
        bool removeEnabled = false;
    };

    LevelStrip(wxWindow* parent, Options options);
    ~LevelStrip();
    LevelStrip(const LevelStrip&) = delete;
    LevelStrip& operator=(const LevelStrip&) = delete;

    /// Shows the state, or the idle strip without one; never calls the callbacks.
    void setState(const std::optional<State>& state);
    void setLevel(float level);
    /// Whether the window is one of the strip's own controls.
    bool contains(const wxWindow* window) const;
    void show(bool shown);

    std::function<void(int)> onGain;
    std::function<void(bool)> onToggle;
    std::function<void()> onRemove;
    wxBoxSizer* sizer = nullptr;

    wxSlider* slider() const { return m_slider; }
    wxStaticText* percentLabel() const { return m_percent; }
    wxStaticText* nameLabel() const { return m_name; }
    wxCheckBox* checkBox() const { return m_check; }
    LevelMeter* meter() const { return m_meter; }
    wxButton* removeButton() const { return m_remove; }
    bool dragging() const { return m_dragging; }

private:
    void enableKeepingFocus(wxWindow* control, bool on);
    void showGain(int percent);

    wxWindow* m_fallbackFocus = nullptr;
    wxStaticText* m_name = nullptr;
    wxCheckBox* m_check = nullptr;
    wxStaticText* m_caption = nullptr;
    wxSlider* m_slider = nullptr;
    wxStaticText* m_percent = nullptr;
    LevelMeter* m_meter = nullptr;
    wxButton* m_remove = nullptr;
    bool m_dragging = false;
};

} // namespace sonvela::ui
