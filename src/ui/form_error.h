#pragma once
// A form's refusal ("A username needs 3 to 20 letters…", "Add audio first") stays on screen, where a
// screen reader can read it again: in the form's error line, and as the description of the field it
// is about, which a screen reader says when the focus reaches that field. Both go when the form is
// tried again, and as soon as the member changes that field: quietly, since a screen reader says any
// description that a focused field takes, so a hint the field had comes back once the focus leaves it.

#include "a11y/accessible_object.h"
#include "a11y/announcer.h"
#include "kit/accessibility.h"
#include "kit/context_helpers.h"
#include "kit/text_helpers.h"

#include <memory>
#include <string>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>
#include <wx/window.h>

namespace sonvela::ui {

class FormError {
public:
    /// `line` is the form's error line (an empty status label the form made for it).
    explicit FormError(wxStaticText* line = nullptr) : m_line(line) {}
    FormError(const FormError&) = delete;
    FormError& operator=(const FormError&) = delete;

    void attach(wxStaticText* line) { m_line = line; }

    /// Shows `text` in the line and on `field` (may be null), replacing an earlier refusal.
    void show(const wxString& text, wxWindow* field) {
        clear();
        if (m_line) {
            m_line->SetLabelText(text);
            m_line->Wrap(m_line->GetParent()->FromDIP(440));
            m_line->GetParent()->Layout();
        }
        if (field) {
            m_field = field;
            m_fieldDescription = wxString::FromUTF8(a11y::accessibleDescription(field));
            if (m_heldBack && m_heldBack->field.get() == field)
                m_fieldDescription = m_heldBack->description; // its hint, held back while it had the focus
            m_heldBack.reset();
            kit::setAccessibleDescription(
                field, m_fieldDescription.empty() ? text : text + " " + m_fieldDescription);
            watchChanges(field);
        }
    }

    /// Shows `text` as above, sends the member to `field` and says it there, unless a running screen
    /// reader reads it from the field: as the focus arrives (kit::focusAndSay), or, with the focus on
    /// the field already, as its description changes. Shown first, so the field carries it.
    void refuse(app::AppContext& context, const std::string& text, wxWindow* field) {
        show(kit::fromUtf8(text), field);
        kit::focusAndSay(context, field, text, a11y::kInterrupt);
    }

    /// Takes the refusal away again; the field gets back the description it had.
    void clear() {
        if (m_line && !m_line->GetLabel().empty()) {
            m_line->SetLabelText(wxString());
            m_line->GetParent()->Layout();
        }
        if (m_field)
            kit::setAccessibleDescription(m_field.get(), m_fieldDescription);
        m_field = nullptr;
        m_fieldDescription.clear();
        m_watch.reset();
    }

    wxStaticText* line() const { return m_line; }

private:
    /// Followed by the handlers bound on a refused field; they do nothing once it is gone.
    struct Watch {
        FormError* owner;
    };
    /// A hint a field gets back once the focus leaves it.
    struct HeldBack {
        wxWeakRef<wxWindow> field;
        wxString description;
    };

    void watchChanges(wxWindow* field) {
        m_watch = std::make_shared<Watch>(Watch{this});
        auto changed = [watch = std::weak_ptr<Watch>(m_watch)](wxCommandEvent& event) {
            event.Skip();
            if (const auto alive = watch.lock())
                alive->owner->mended();
        };
        if (dynamic_cast<wxTextCtrl*>(field) || dynamic_cast<wxComboBox*>(field))
            field->Bind(wxEVT_TEXT, changed);
        if (dynamic_cast<wxChoice*>(field) || dynamic_cast<wxComboBox*>(field))
            field->Bind(dynamic_cast<wxComboBox*>(field) ? wxEVT_COMBOBOX : wxEVT_CHOICE, changed);
        if (dynamic_cast<wxCheckBox*>(field))
            field->Bind(wxEVT_CHECKBOX, changed);
    }

    /// The member changed the refused field: the refusal goes without a word.
    void mended() {
        wxWindow* field = m_field.get();
        const wxString description = m_fieldDescription;
        m_field = nullptr;
        clear();
        if (!field || description.empty() || !field->HasFocus()) {
            if (field)
                kit::setAccessibleDescription(field, description);
            return;
        }
        kit::setAccessibleDescription(field, wxString());
        m_heldBack = std::make_shared<HeldBack>(HeldBack{field, description});
        field->Bind(wxEVT_KILL_FOCUS,
                    [held = std::weak_ptr<HeldBack>(m_heldBack), this](wxFocusEvent& event) {
                        event.Skip();
                        const auto alive = held.lock();
                        if (!alive || !alive->field)
                            return;
                        kit::setAccessibleDescription(alive->field.get(), alive->description);
                        m_heldBack.reset();
                    });
    }

    wxStaticText* m_line = nullptr;
    wxWeakRef<wxWindow> m_field;
    wxString m_fieldDescription;
    std::shared_ptr<Watch> m_watch;
    std::shared_ptr<HeldBack> m_heldBack;
};

} // namespace sonvela::ui
