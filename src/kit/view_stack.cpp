/*
 * Keeps a tab's pages in a vector whose last entry is the visible one, with the focus to restore
 * stored beside each page. push hides the current page and shows the new one; pop takes the top
 * entry off, hands its page to retire for delayed destruction and shows the page below. reset
 * retires the whole stack, but parks a page that holds the focus until a timer sees the focus
 * settled elsewhere. These changes end in onChanged, from which StackPage rebuilds its breadcrumb
 * and shows or hides its strip.
 */
#include "kit/view_stack.h"

#include "kit/accessibility.h"
#include "kit/view_panel.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace kit {

namespace {

// The ancestor itself counts as inside, and a null window, as when nothing has the focus, gives
// false. A dialog's parent is its owner, so focus in a dialog opened over a page counts too.
bool inside(wxWindow* window, wxWindow* ancestor) {
    for (wxWindow* w = window; w; w = w->GetParent()) {
        if (w == ancestor)
            return true;
    }
    return false;
}

// The strip above the stack never takes the focus, so keyboard navigation passes over it.
class HeaderStrip final : public wxPanel {
public:
    explicit HeaderStrip(wxWindow* parent)
        : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                  "panel") {}
    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }
};

bool noModifier(const wxKeyEvent& event) {
    return !event.ControlDown() && !event.ShiftDown() && !event.AltDown() && !event.MetaDown();
}

} // namespace

namespace {

// Shared by all stacks. With 2000 ms a parked page goes about 2 s after the focus has landed
// elsewhere, and about 8 * 2 = 16 s after parking at the latest.
std::chrono::milliseconds g_parkedWait{2000};
// A parked page goes after this much time whatever became of the focus.
constexpr int kParkedAtMostWaits = 8;
constexpr auto kParkCheck = std::chrono::milliseconds(100);

} // namespace

ViewStack::ViewStack(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel") {
    SetSizer(new wxBoxSizer(wxVERTICAL));
    m_parkTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { checkParked(); });
}

void ViewStack::setParkedWait(std::chrono::milliseconds wait) {
    g_parkedWait = wait;
}

void ViewStack::push(ViewPanel* page, std::string key) {
    if (!m_entries.empty()) {
        auto& current = m_entries.back();
        // Read before the page is hidden, because hiding it can move the focus.
        wxWindow* focused = wxWindow::FindFocus();
        // Focus outside the page clears the entry, so the return goes to focusTarget;
        // rememberFocus, by contrast, keeps the earlier control in that case.
        current.focus = inside(focused, current.page) ? focused : nullptr;
        current.page->Show(false);
    }
    m_entries.push_back({page, nullptr, std::move(key)});
    showPage(page);
    if (wxWindow* target = page->focusTarget())
        target->SetFocus();
    if (onChanged)
        onChanged();
}

bool ViewStack::pop() {
    if (m_entries.size() < 2)
        return false;
    ViewPanel* page = m_entries.back().page;
    m_entries.pop_back();
    retire(page);
    showTopAgain();
    return true;
}

void ViewStack::showTopAgain() {
    // The page must be visible first: restoreFocus passes over a remembered control that is not
    // shown on screen.
    showPage(m_entries.back().page);
    restoreFocus();
    if (onChanged)
        onChanged();
}

bool ViewStack::back() {
    if (m_entries.size() < 2)
        return false;
    // True means that Back was dealt with, not that a page left: StackPage then swallows the
    // Escape key even when the page chose to stay.
    if (!m_entries.back().page->confirmLeave())
        return true;
    return pop();
}

bool ViewStack::bringBack(const std::string& key) {
    // Roots and pages pushed without a key store an empty one, which would match here.
    if (key.empty())
        return false;
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&key](const Entry& entry) { return entry.key == key; });
    if (found == m_entries.end())
        return false;
    // The number of entries that stay: with four pages and the key at index 1, keep is 2 and two
    // pages leave.
    const auto keep = static_cast<std::size_t>(found - m_entries.begin()) + 1;
    if (keep == m_entries.size()) {
        restoreFocus();
        return true;
    }
    while (m_entries.size() > keep) {
        ViewPanel* page = m_entries.back().page;
        m_entries.pop_back();
        retire(page);
    }
    showTopAgain();
    return true;
}

// Does not place the focus itself. At most the page that held it is parked; the others are
// scheduled for destruction at once. The new root has no key, so bringBack cannot find it.
void ViewStack::reset(ViewPanel* root) {
    for (auto& entry : m_entries)
        retire(entry.page, Parking::WhileFocused);
    m_entries.clear();
    m_entries.push_back({root, nullptr, {}});
    showPage(root);
    if (onChanged)
        onChanged();
}

ViewPanel* ViewStack::top() const {
    return m_entries.empty() ? nullptr : m_entries.back().page;
}

std::vector<ViewPanel*> ViewStack::pages() const {
    std::vector<ViewPanel*> out;
    for (const auto& entry : m_entries)
        out.push_back(entry.page);
    return out;
}

void ViewStack::rememberFocus() {
    if (m_entries.empty())
        return;
    wxWindow* focused = wxWindow::FindFocus();
    if (inside(focused, m_entries.back().page))
        m_entries.back().focus = focused;
}

void ViewStack::restoreFocus() {
    if (m_entries.empty())
        return;
    auto& entry = m_entries.back();
    // The weak reference is null once the control has been destroyed, and focusTarget then
    // decides.
    wxWindow* remembered = entry.focus.get();
    if (remembered && remembered->IsShownOnScreen()) {
        remembered->SetFocus();
        return;
    }
    if (wxWindow* target = entry.page->focusTarget())
        target->SetFocus();
}

void ViewStack::showPage(ViewPanel* page) {
    auto* sizer = GetSizer();
    // A page covered by push is hidden but stays in the sizer, so it must not be added again when
    // it comes back.
    if (!sizer->GetItem(page, false))
        sizer->Add(page, 1, wxEXPAND, 0);
    page->Show(true);
    Layout();
}

// A page leaves at the next idle time, so a view may pop itself from its own event handler.
void ViewStack::retire(ViewPanel* page, Parking parking) {
    // Must be worked out before Show(false), which can move the focus away.
    const bool heldFocus = parking == Parking::WhileFocused && inside(wxWindow::FindFocus(), page);
    // Destroyed only at the next idle time: until then no reply may reach the hidden page.
    page->retire();
    GetSizer()->Detach(page);
    page->Show(false);
    if (heldFocus) {
        // A screen reader handles the focus event late: when the control it last read is gone by
        // then, it reads the new focus bare, without the list or page around it ("People table").
        // So a root swapped out with the focus goes only a moment after the focus has landed
        // elsewhere. A page popped goes at once, as a page that leaves during its own menu or
        // question must: its answer finds it gone.
        m_parked.push_back({page, std::chrono::steady_clock::now(), {}});
        if (!m_parkTimer.IsRunning())
            m_parkTimer.Start(static_cast<int>(kParkCheck.count()));
        return;
    }
    if (!wxTheApp->IsScheduledForDestruction(page))
        wxTheApp->ScheduleForDestruction(page);
}

void ViewStack::checkParked() {
    const auto now = std::chrono::steady_clock::now();
    wxWindow* focus = wxWindow::FindFocus();
    std::erase_if(m_parked, [&](Parked& parked) {
        ViewPanel* page = parked.page;
        if (!page)
            return true;
        // Stamped once, at the first check that finds the focus elsewhere. No focus at all, as
        // when another program is active, does not count as landed.
        if (parked.focusLanded == std::chrono::steady_clock::time_point{} && focus && !inside(focus, page))
            parked.focusLanded = now;
        const bool settled = parked.focusLanded != std::chrono::steady_clock::time_point{} &&
                             now - parked.focusLanded >= g_parkedWait;
        // With the default wait, focus seen elsewhere 300 ms after parking frees the page at the
        // first check from 2300 ms on; focus that never lands leaves it to the overall limit.
        if (!settled && now - parked.since < g_parkedWait * kParkedAtMostWaits)
            return false;
        if (!wxTheApp->IsScheduledForDestruction(page))
            wxTheApp->ScheduleForDestruction(page);
        return true;
    });
    if (m_parked.empty())
        m_parkTimer.Stop();
}

StackPage::StackPage(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel") {
    const int gap = FromDIP(4);
    const int spacing = FromDIP(8);
    header = new HeaderStrip(this);
    backButton = new wxButton(header, wxID_ANY, wxString::FromUTF8("\xE2\x86\x90 Back"), wxDefaultPosition,
                              wxDefaultSize, wxBU_EXACTFIT, wxDefaultValidator, "button");
    setAccessibleName(backButton, "Back");
    backButton->DisableFocusFromKeyboard();
    backButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { stack->back(); });

    // Shortening at the start keeps the end of a long breadcrumb visible, where the current page's
    // title stands.
    titleText = newPlainText(header, wxString(), wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_START);
    titleText->SetFont(titleText->GetFont().Bold().Scaled(1.15f));
    titleText->SetMinSize(wxSize(FromDIP(80), titleText->GetCharHeight()));

    auto* strip = new wxBoxSizer(wxHORIZONTAL);
    strip->Add(backButton, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, spacing);
    strip->Add(titleText, 1, wxALIGN_CENTER_VERTICAL, 0);
    header->SetSizer(strip);

    stack = new ViewStack(this);
    stack->onChanged = [this] { refreshHeader(); };

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(header, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
    column->Add(stack, 1, wxEXPAND, 0);
    SetSizer(column);
    header->Hide();

    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // The order matters: back() has effects, so it runs only for a plain Escape. When it
        // returns false, the key travels on.
        if (event.GetKeyCode() == WXK_ESCAPE && noModifier(event) && stack->back())
            return;
        event.Skip();
    });
}

bool StackPage::hasPage() const {
    return !stack->pages().empty();
}

void StackPage::refreshHeader() {
    const auto pages = stack->pages();
    const bool many = pages.size() >= 2;
    if (many) {
        wxString text;
        for (auto* page : pages) {
            // Skipped before the separator is added: the titles "Feed", "" and "Profile" give
            // "Feed › Profile".
            if (page->title().empty())
                continue;
            if (!text.empty())
                text += wxString::FromUTF8("  \xE2\x80\xBA  ");
            text += page->title();
        }
        if (titleText->GetLabelText() != text)
            titleText->SetLabelText(text);
    }
    if (header->IsShown() != many) {
        header->Show(many);
        Layout();
    }
}

std::string pageKey(const std::string& kind, const std::string& id) {
    return id.empty() ? kind : kind + ":" + id;
}

ViewStack* findViewStack(wxWindow* window) {
    for (wxWindow* w = window; w; w = w->GetParent()) {
        if (auto* stack = dynamic_cast<ViewStack*>(w))
            return stack;
    }
    return nullptr;
}

// Wants the page itself: a control inside it, a page covered by another or a stack's last
// remaining page gives false. confirmLeave is not asked.
bool closeIfTop(wxWindow* window) {
    auto* stack = findViewStack(window);
    if (!stack || stack->top() != window)
        return false;
    return stack->pop();
}

} // namespace kit
