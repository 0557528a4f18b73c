#pragma once
// A tab's navigation: a stack of view panels with Back, Escape, a breadcrumb of titles and the focus
// put back where the user left each page.

#include <wx/panel.h>
#include <wx/weakref.h>

#include <functional>
#include <vector>

class wxButton;
class wxStaticText;

namespace kit {

class ViewPanel;

class ViewStack : public wxPanel {
public:
    explicit ViewStack(wxWindow* parent);

    /// Shows a new top page; the page must be a child of the stack and built (init).
    void push(ViewPanel* page);
    /// Removes the top page (destroyed at the next idle time); false with fewer than two pages.
    bool pop();
    /// Replaces every page with `root`, which must be a new page.
    void reset(ViewPanel* root);
    ViewPanel* top() const;
    std::vector<ViewPanel*> pages() const;
    /// Remembers the focused control of the top page, when the focus lies inside it.
    void rememberFocus();
    /// Puts the focus back into the top page: its remembered control, else its focus target.
    void restoreFocus();

    /// Runs after every push, pop and reset, and when a page inside changes its title.
    std::function<void()> onChanged;

private:
    struct Entry {
        ViewPanel* page = nullptr;
        wxWeakRef<wxWindow> focus;
    };

    void showPage(ViewPanel* page);
    void retire(ViewPanel* page);

    std::vector<Entry> m_entries;
};

/// A tab: a header strip with Back and the breadcrumb above a view stack.
class StackPage : public wxPanel {
public:
    explicit StackPage(wxWindow* parent);

    bool hasPage() const;
    /// Brings the breadcrumb and the strip's visibility up to date.
    void refreshHeader();

    wxPanel* header = nullptr;
    wxButton* backButton = nullptr;
    wxStaticText* titleText = nullptr;
    ViewStack* stack = nullptr;
};

/// The nearest view stack at or above the window, or null.
ViewStack* findViewStack(wxWindow* window);
/// Pops the window's stack when the window is its top page; false otherwise.
bool closeIfTop(wxWindow* window);

} // namespace kit
