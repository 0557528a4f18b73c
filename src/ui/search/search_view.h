#pragma once
// The Search page: what to look for, which kind (voxlets or people), and one result list per kind of
// which only the chosen one shows. Pages of 25 come as the selection reaches the last row, always
// for the text of the last new search.

#include "core/result.h"
#include "core/signal.h"
#include "kit/view_panel.h"
#include "ui/search/people_list_source.h"
#include "ui/voxlets/voxlet_list_source.h"

#include <cstdint>
#include <memory>
#include <string>

class wxChoice;
class wxMenu;
class wxStaticText;
class wxTextCtrl;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

class SearchView final : public kit::ViewPanel {
public:
    /// The kinds, in the order of the "Look for" choice.
    enum Scope { Voxlets = 0, People = 1 };

    SearchView(wxWindow* parent, app::AppContext& context);
    ~SearchView() override;

    /// The query box.
    wxWindow* focusTarget() override;

    /// The selected voxlet's menu, or null without a selected row.
    std::unique_ptr<wxMenu> makeVoxletMenu();

    const VoxletListSource& voxlets() const { return m_voxletSource; }
    const PeopleListSource& people() const { return m_peopleSource; }
    kit::VirtualList* voxletList() const { return m_voxletList; }
    kit::VirtualList* peopleList() const { return m_peopleList; }
    wxTextCtrl* queryBox() const { return m_queryBox; }
    wxChoice* scopeChoice() const { return m_scopeChoice; }
    wxStaticText* statusLine() const { return m_status; }
    bool loading() const { return m_loading; }
    std::int64_t total() const { return m_total; }

protected:
    void initUi() override;

private:
    void search(bool more);
    void onResults(bool more, Result<std::int64_t> total, std::size_t rows);
    void nextPageAt(kit::VirtualList& list, std::size_t row);
    bool onVoxletKey(wxKeyEvent& event);
    void showVoxletMenu();
    int chosenScope() const;
    kit::VirtualList* listFor(int scope) const;
    std::size_t rowsOf(int scope) const;
    void setStatus(const wxString& text);
    void showScope();

    app::AppContext& m_context;
    VoxletListSource m_voxletSource;
    PeopleListSource m_peopleSource;
    std::string m_query;
    int m_scope = Voxlets;
    std::int64_t m_total = 0;
    bool m_loading = false;
    Connection m_playbackConnection;
    kit::VirtualList* m_voxletList = nullptr;
    kit::VirtualList* m_peopleList = nullptr;
    wxTextCtrl* m_queryBox = nullptr;
    wxChoice* m_scopeChoice = nullptr;
    wxStaticText* m_status = nullptr;
};

} // namespace sonvela::ui
