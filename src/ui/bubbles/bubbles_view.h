#pragma once
// The two lists through which a member reaches bubbles: "Bubbles" (the invitations and the member's
// own) and "Browse bubbles" (the service's, most members first, paged as the selection reaches the end).

#include "kit/view_panel.h"
#include "ui/bubbles/bubble_list_source.h"

#include <optional>
#include <string>

class wxStaticText;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

class BubblesView final : public kit::ViewPanel {
public:
    BubblesView(wxWindow* parent, app::AppContext& context);

    /// The invitations when there are some, else the member's bubbles.
    wxWindow* focusTarget() override;
    /// Reads both lists again.
    void reload() override;

    const BubbleListSource& mine() const { return m_mine; }
    const BubbleListSource& invites() const { return m_invites; }
    kit::VirtualList* mineList() const { return m_mineList; }
    kit::VirtualList* invitesList() const { return m_invitesList; }
    wxString statusText() const;
    bool loaded() const { return m_loaded; }
    /// "New bubble…".
    void newBubble();

protected:
    void initUi() override;

private:
    void updateInvites();

    app::AppContext& m_context;
    BubbleListSource m_mine;
    BubbleListSource m_invites;
    kit::VirtualList* m_mineList = nullptr;
    kit::VirtualList* m_invitesList = nullptr;
    wxStaticText* m_status = nullptr;
    bool m_loaded = false;
};

class BubbleBrowseView final : public kit::ViewPanel {
public:
    BubbleBrowseView(wxWindow* parent, app::AppContext& context);

    wxWindow* focusTarget() override;
    /// The first page again; the rows stay until it arrives.
    void reload() override { load(true); }

    const BubbleListSource& source() const { return m_source; }
    kit::VirtualList* list() const { return m_list; }
    wxString statusText() const;
    bool loading() const { return m_loading; }
    bool hasMore() const { return m_hasMore; }
    /// What the list does when the member moves to `row`: the next page at the last row.
    void onSelect(std::size_t row);

protected:
    void initUi() override;

private:
    void load(bool reset);

    app::AppContext& m_context;
    BubbleListSource m_source;
    kit::VirtualList* m_list = nullptr;
    wxStaticText* m_status = nullptr;
    std::optional<std::string> m_cursor;
    bool m_hasMore = false;
    bool m_loading = false;
};

/// Pushes "Bubbles" for a signed-in member, else "Browse bubbles".
void openBubbles(app::AppContext& context);

} // namespace sonvela::ui
