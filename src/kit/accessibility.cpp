#include "kit/accessibility.h"

#include "a11y/accessible_object.h"

#include <gtk/gtk.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <map>

namespace kit {

namespace {

// A control other than a slider has no value text of its own on ATK, so its live value is kept here and
// written into its accessible description whenever it is set or announced as changed.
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

// The widget that takes the control's keyboard focus: a data view's tree view, not its scrolled frame.
GtkWidget* focusWidgetOf(wxWindow* control) {
    if (auto* dataView = dynamic_cast<wxDataViewCtrl*>(control))
        return dataView->GtkGetTreeView();
    return control->GetConnectWidget();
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
    // A caption's Alt+letter takes the focus to its control, as in a GTK dialog; wx never says which.
    if (caption->GetLabel() != caption->GetLabelText() && GTK_IS_LABEL(caption->GetHandle()))
        if (GtkWidget* target = focusWidgetOf(control))
            gtk_label_set_mnemonic_widget(GTK_LABEL(caption->GetHandle()), target);
}

// Tied to no widget by wxGTK: a plain text to none, a caption by applyCaption alone.
class UntiedText final : public wxStaticText {
public:
    using wxStaticText::wxStaticText;

protected:
    bool GTKWidgetNeedsMnemonic() const override { return false; }
};

} // namespace

wxStaticText* newPlainText(wxWindow* parent, const wxString& text, long style) {
    return new UntiedText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, style, "staticText");
}

wxStaticText* newCaption(wxWindow* parent, const wxString& label) {
    return new UntiedText(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, "staticText");
}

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
    control->Bind(wxEVT_CREATE,
                  [control, caption = wxWeakRef<wxStaticText>(caption)](wxWindowCreateEvent& e) {
                      if (e.GetWindow() == control && caption)
                          applyCaption(control, caption.get());
                      e.Skip();
                  });
    sonvela::a11y::onLabelTextChanged(caption, [control = wxWeakRef<wxWindow>(control), caption] {
        if (control)
            applyCaption(control.get(), caption);
    });
}

namespace {
// The texts before the first field, in creation order, and that field.
void findMessageAndField(wxWindow* root, std::vector<wxStaticText*>& texts, wxWindow*& field) {
    for (wxWindow* child : root->GetChildren()) {
        if (field)
            return;
        if (auto* text = dynamic_cast<wxStaticText*>(child))
            texts.push_back(text);
        else if (dynamic_cast<wxTextCtrl*>(child) || dynamic_cast<wxListBox*>(child))
            field = child;
        else
            findMessageAndField(child, texts, field);
    }
}
} // namespace

void nameAfterMessage(wxWindow* dialog) {
    std::vector<wxStaticText*> texts;
    wxWindow* field = nullptr;
    if (dialog)
        findMessageAndField(dialog, texts, field);
    if (!field || texts.empty())
        return;
    // The toolkit makes one text per line of a longer message; together they name the field.
    if (texts.size() == 1) {
        nameAfterCaption(field, texts.front());
        return;
    }
    wxString name;
    for (auto* text : texts) {
        if (!name.empty())
            name += ' ';
        name += captionName(text);
        sonvela::a11y::setLabelRelation(field, text);
    }
    setAccessibleName(field, name);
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

void setValueText(wxWindow* slider, std::function<wxString()> text) {
    if (!slider)
        return;
    std::function<std::string()> utf8;
    if (text)
        utf8 = [text = std::move(text)] { return text().utf8_string(); };
    sonvela::a11y::setAccessibleValueText(slider, std::move(utf8));
}

void setAccessibleValue(wxWindow* control, const wxString& name, std::function<wxString()> value) {
    if (!control)
        return;
    setAccessibleName(control, name);
    if (dynamic_cast<wxSlider*>(control)) {
        // Asked at every read, so a slider moved by the member or by code (a playing voxlet) is
        // read at its new place without a word from here.
        setValueText(control, std::move(value));
        notifyValueChanged(control);
        return;
    }
    if (liveValues().count(control) == 0)
        forgetOnDestroy(control);
    liveValues()[control] = std::move(value);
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
