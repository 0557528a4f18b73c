#pragma once
// A form's refusal ("A username needs 3 to 20 letters…", "Add audio first") stays on screen, where a
// screen reader can read it again: in the form's error line, and as the description of the field it
// is about, which a screen reader says when the focus reaches that field. Both go when the form is
// tried again.

#include "a11y/accessible_object.h"
#include "a11y/announcer.h"
#include "kit/accessibility.h"
#include "kit/context_helpers.h"
#include "kit/text_helpers.h"

#include <string>

#include <wx/stattext.h>
#include <wx/weakref.h>
#include <wx/window.h>

namespace sonvela::ui {

class FormError {
public:
    /// `line` is the form's error line (an empty status label the form made for it).
    explicit FormError(wxStaticText* line = nullptr) : m_line(line) {}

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
            kit::setAccessibleDescription(
                field, m_fieldDescription.empty() ? text : text + " " + m_fieldDescription);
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
    }

    wxStaticText* line() const { return m_line; }

private:
    wxStaticText* m_line = nullptr;
    wxWeakRef<wxWindow> m_field;
    wxString m_fieldDescription;
};

} // namespace sonvela::ui
