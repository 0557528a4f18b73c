#pragma once
// A tab's navigation: a stack of view panels with Back, Escape, a breadcrumb of titles and the focus
// put back where the user left each page.

#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class wxButton;
class wxStaticText;

namespace kit {

class ViewPanel;

class ViewStack : public wxPanel {
public:
    explicit ViewStack(wxWindow* parent);

    /// Shows a new top page; the page must be a child of the stack and built (init). `key` names
    /// what the page shows ("voxlet:vx-1"), so that opening it again goes back to it (bringBack).
    void push(ViewPanel* page, std::string key = {});
    /// Goes back to the page pushed under `key`, as Back would, the pages above it leaving; the
    /// focus returns where the user left it. False, and nothing changes, when no page has the key.
    bool bringBack(const std::string& key);
    /// Removes the top page (destroyed at the next idle time); false with fewer than two pages.
    bool pop();
    /// What the member's Back does: pops the top page once it agrees to leave (`confirmLeave`).
    /// False with fewer than two pages; true when the page stays because it was asked to.
    bool back();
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

    /// How long a root that a reset swapped out while it held the focus outlives the focus landing
    /// elsewhere (see retire); tests shorten it.
    static void setParkedWait(std::chrono::milliseconds wait);

private:
    struct Entry {
        ViewPanel* page = nullptr;
        wxWeakRef<wxWindow> focus;
        std::string key; ///< what the page shows; empty for pages that are never opened twice
    };

    struct Parked {
        wxWeakRef<ViewPanel> page;
        std::chrono::steady_clock::time_point since;
        std::chrono::steady_clock::time_point focusLanded; ///< zero until the focus is elsewhere
    };

    enum class Parking { Never, WhileFocused };

    void showPage(ViewPanel* page);
    /// Takes a page off the stack; it is destroyed at the next idle time, or, with WhileFocused
    /// when it held the focus, parked hidden until a moment after the focus has landed elsewhere.
    void retire(ViewPanel* page, Parking parking = Parking::Never);
    void checkParked();
    /// Shows the page now on top, gives it back its focus and tells the listener.
    void showTopAgain();

    std::vector<Entry> m_entries;
    std::vector<Parked> m_parked;
    wxTimer m_parkTimer;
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

/// The key of a page that shows one thing: the kind and its id, "voxlet:vx-1".
std::string pageKey(const std::string& kind, const std::string& id = {});

/// Opens the page named `key` on the stack: the one already there comes back (bringBack), else
/// `make()` builds a new page, which is initialised and pushed under the key. Returns the new page,
/// or null when an old one came back.
template <class Make> ViewPanel* openPage(ViewStack& stack, const std::string& key, Make make) {
    if (stack.bringBack(key))
        return nullptr;
    auto* page = make();
    page->init();
    stack.push(page, key);
    return page;
}

/// The nearest view stack at or above the window, or null.
ViewStack* findViewStack(wxWindow* window);
/// Pops the window's stack when the window is its top page; false otherwise.
bool closeIfTop(wxWindow* window);

} // namespace kit
