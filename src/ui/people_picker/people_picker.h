#pragma once
// The panel through which a member finds other members by name and collects the people an action is
// about. It is the body of a form dialog that its user builds; it only searches and keeps the
// choice, and the dialog reads `chosen` (and `groupName`) and sends its own request.

#include "core/result.h"
#include "kit/view_panel.h"
#include "sdk/models/profile.h"
#include "sdk/models/search.h"
#include "ui/form_error.h"
#include "ui/people_picker/pick_list_source.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class wxMenu;
class wxStaticText;
class wxTextCtrl;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

class PeoplePicker final : public kit::ViewPanel {
public:
    struct Options {
        wxString text{};           ///< shown above the search box when not empty
        bool askGroupName = false; ///< adds the "Group name" box, shown once two are chosen
        /// User id → why they cannot be chosen ("already in the group").
        std::map<std::string, std::string> unavailable{};
    };

    PeoplePicker(wxWindow* parent, app::AppContext& context, Options options);
    ~PeoplePicker() override;

    /// Marks a person as not choosable; the first reason given stays. A chosen person stays chosen.
    void markUnavailable(const std::string& userId, const std::string& reason);
    /// The chosen people, in the order chosen.
    const std::vector<sdk::models::Profile>& chosen() const { return m_chosenSource.items; }
    /// The group name box's text, trimmed; empty without the box.
    std::string groupName() const;
    /// Why the dialog's button was refused ("Choose someone first"), in the picker's error line and
    /// on `field` (may be null), until the next refusal or `clearRefusal`.
    void showRefusal(const std::string& text, wxWindow* field);
    void clearRefusal() { m_refusal.clear(); }
    /// The search box.
    wxWindow* focusTarget() override;

    /// The selected result's menu (Choose or Unchoose, View profile), or null without a selection.
    std::unique_ptr<wxMenu> makeResultActions();

    kit::VirtualList* resultList() const { return m_resultList; }
    kit::VirtualList* chosenList() const { return m_chosenList; }
    wxTextCtrl* queryBox() const { return m_query; }
    wxTextCtrl* groupNameBox() const { return m_groupName; }
    wxStaticText* statusLine() const { return m_status; }
    const PickListSource& results() const { return m_resultSource; }

protected:
    void initUi() override;

private:
    void search();
    void onResults(Result<sdk::models::SearchProfilesResponse> reply);
    void showResultActions();
    void toggle(std::size_t row);
    void remove(std::size_t row);
    void viewProfile(const sdk::models::Profile& profile);
    void updateChosen();
    bool onResultKey(wxKeyEvent& event);
    bool onChosenKey(wxKeyEvent& event);
    void setStatus(const std::string& text);

    app::AppContext& m_context;
    Options m_options;
    PickListSource m_resultSource;
    PickListSource m_chosenSource;
    std::set<std::string> m_chosenIds;
    kit::VirtualList* m_resultList = nullptr;
    kit::VirtualList* m_chosenList = nullptr;
    wxTextCtrl* m_query = nullptr;
    wxTextCtrl* m_groupName = nullptr;
    wxStaticText* m_status = nullptr;
    FormError m_refusal;
};

} // namespace sonvela::ui
