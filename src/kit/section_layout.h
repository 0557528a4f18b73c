#pragma once
// The sections and rows of a view panel: a root column ("main"), titled sections (static boxes, which
// may nest) and horizontal rows appended to the root column the first time their name is used.

#include <map>
#include <string>

#include <wx/string.h>

class wxSizer;
class wxBoxSizer;
class wxStaticBox;
class wxWindow;

namespace kit {

class SectionLayout {
public:
    explicit SectionLayout(wxWindow* owner);

    /// The sizer of a section or row; an unknown name becomes a new row (or column) in the root.
    wxSizer* sizerFor(const std::string& name, int orientation);
    /// The static box of a section, else the owner: the parent for controls placed under the name.
    wxWindow* parentFor(const std::string& name) const;
    /// Places a window; in a horizontal row the flags are adapted (no expand, no lone top border,
    /// centred vertically). The border is in DIP.
    void add(const std::string& name, wxWindow* window, int proportion, int flags, int border);
    /// A titled section inside `parent` (a section, a row or "main").
    void addSection(const std::string& name, const wxString& title, const std::string& parent);
    void relayout();

    wxWindow* owner = nullptr;
    wxBoxSizer* root = nullptr;
    std::map<std::string, wxSizer*> sizers;
    std::map<std::string, wxStaticBox*> boxes;
};

} // namespace kit
