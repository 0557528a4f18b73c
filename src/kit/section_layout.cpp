/*
 * Builds a panel's layout from sizers looked up by name. One map finds the sizer a name stands
 * for, the other the static box that has to be the parent of the controls placed there. Add a
 * section before its name is used for controls: an unknown name becomes a plain row in the root
 * column, with the owner as its controls' parent.
 */
#include "kit/section_layout.h"

#include "a11y/accessible_object.h"

#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/window.h>

namespace kit {

namespace {
// wxGTK makes a box's title the mnemonic label of the next control after the box, which GTK then
// reports as that control's label; the title names its own section only.
class SectionBox final : public wxStaticBox {
public:
    using wxStaticBox::wxStaticBox;

protected:
    bool GTKWidgetNeedsMnemonic() const override { return false; }
};
} // namespace

SectionLayout::SectionLayout(wxWindow* owner_) : owner(owner_) {
    root = new wxBoxSizer(wxVERTICAL);
    sizers["main"] = root;
    owner->SetSizer(root, true);
}

wxSizer* SectionLayout::sizerFor(const std::string& name, int orientation) {
    if (auto it = sizers.find(name); it != sizers.end())
        return it->second;
    auto* sizer = new wxBoxSizer(orientation);
    root->Add(sizer, 0, wxEXPAND, 0);
    sizers[name] = sizer;
    return sizer;
}

wxWindow* SectionLayout::parentFor(const std::string& name) const {
    if (auto it = boxes.find(name); it != boxes.end())
        return it->second;
    return owner;
}

void SectionLayout::add(const std::string& name, wxWindow* window, int proportion, int flags, int border) {
    wxSizer* target = sizerFor(name, wxHORIZONTAL);
    auto* box = dynamic_cast<wxBoxSizer*>(target);
    if (box && box->GetOrientation() == wxHORIZONTAL) {
        // wxEXPAND would stretch the control to the row's height and override the centring set
        // below.
        flags &= ~wxEXPAND;
        // Space above alone would push the control below the row's centre line; paired with space
        // below it does no harm.
        if ((flags & wxTOP) && !(flags & wxBOTTOM))
            flags &= ~wxTOP;
        flags |= wxALIGN_CENTER_VERTICAL;
    }
    target->Add(window, proportion, flags, owner->FromDIP(border));
}

void SectionLayout::addSection(const std::string& name, const wxString& title, const std::string& parent) {
    auto* section = new wxStaticBoxSizer(new SectionBox(parentFor(parent), wxID_ANY, title), wxVERTICAL);
    wxSizer* container = sizerFor(parent, wxHORIZONTAL);
    container->Add(section, 0, wxEXPAND | wxALL, owner->FromDIP(4));
    sizers[name] = section;
    boxes[name] = section->GetStaticBox();
    sonvela::a11y::tieGroupToTitle(section->GetStaticBox());
}

void SectionLayout::relayout() {
    owner->Layout();
}

} // namespace kit
