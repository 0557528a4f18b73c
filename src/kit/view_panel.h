#pragma once
// The base of every screen, page and dialog body: a vertical form of controls built by the add…
// builders (each returns its control, which the screen keeps as a typed member), with a title for the
// breadcrumb, the hooks the view stack and the main window call, and the replies helper that keeps
// late answers away from a page that has gone.

#include "kit/command_group.h"
#include "kit/list_source.h"
#include "kit/replies.h"
#include "kit/section_layout.h"
#include "kit/virtual_list.h"

#include <wx/panel.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class wxButton;
class wxCheckBox;
class wxCheckListBox;
class wxChoice;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

namespace kit {

// Every option record ends with the same placement: the section or row that receives the control
// ("main" is the root column) and its sizer proportion.
//
// A caption, and the label of a button or check box, marks its Alt+letter with "&" ("&Title": Alt+T
// takes the focus to the box after it, as in a GTK dialog); "&&" shows an ampersand, so a text from
// outside the program (a name, a service's title) goes in through wxControl::EscapeMnemonics. Labels,
// hints and status lines show their text as it is.

struct ButtonOptions {
    wxString label{};
    std::function<void()> onClick{};
    bool isDefault = false;
    bool focusable = true;
    std::string section = "main";
    int proportion = 0;
};

struct CheckboxOptions {
    wxString label{};
    bool value = false;
    std::function<void(bool)> onToggle{};
    std::string section = "main";
    int proportion = 0;
};

struct CheckListOptions {
    wxString caption{};
    std::vector<wxString> items{};
    std::string section = "main";
    int proportion = 0;
};

struct ChoiceOptions {
    wxString caption{};
    std::vector<wxString> items{};
    int selection = 0;
    std::function<void(int)> onChange{};
    std::string section = "main";
    int proportion = 0;
};

struct HintOptions {
    wxString text{};
    wxWindow* control = nullptr; ///< the control the hint explains; its accessible description
    std::string section = "main";
    int proportion = 0;
};

struct SectionOptions {
    wxString title{};
    std::string name{};
    std::string section = "main"; ///< the parent section or row
    int proportion = 0;
};

struct ListOptions {
    wxString caption{};
    ListSource* source = nullptr;
    std::vector<ListColumn> columns{};
    bool header = false;
    int backend = kDefaultBackend;
    std::string section = "main";
    int proportion = 1;
};

struct SliderOptions {
    wxString caption{};
    int value = 0;
    int minimum = 0;
    int maximum = 100;
    std::function<void(int)> onChange{};
    /// What a position stands for, read by a screen reader as the slider's value ("10 seconds",
    /// "100 %"); empty: the bare number.
    std::function<wxString(int)> valueText{};
    std::string section = "main";
    int proportion = 0;
};

struct LabelOptions {
    wxString text{};
    std::string section = "main";
    int proportion = 0;
};

struct TextboxOptions {
    wxString caption{};
    wxString value{};
    bool multiline = false;
    bool readOnly = false;
    bool password = false;
    /// A multi-line box whose height follows its text (`kit::fitHeightToText`): it never scrolls.
    bool fitsText = false;
    std::function<void()> onEnter{};
    std::string section = "main";
    int proportion = 0;
};

struct QuestionOptions {
    wxString title{};
    wxString message{};
    wxString okLabel{};
    wxString cancelLabel{};
    bool warning = false;
    /// Said when the member puts the question away (Cancel, Escape); empty for a screen that says a
    /// word of its own.
    wxString cancelledText = "Cancelled";
};

class ViewPanel : public wxPanel {
public:
    explicit ViewPanel(wxWindow* parent);
    ~ViewPanel() override;

    /// Builds the controls (initUi) and lays the panel out; call once, before showing or pushing.
    void init();
    /// The control that gets the focus when the page is shown: by default the first direct child
    /// that is shown, enabled and takes keyboard focus, else the panel.
    virtual wxWindow* focusTarget();
    /// Fetches the view's data again. Does nothing by default.
    virtual void reload() {}
    /// Asked before Back takes the page away (the Back button, Escape, the Back command): false keeps
    /// the page, as when the member chooses to keep what they were writing. True by default.
    virtual bool confirmLeave() { return true; }
    /// Sets the breadcrumb title and tells the enclosing view stack.
    void setTitle(const wxString& title);
    const wxString& title() const { return m_title; }
    /// The page's own menu commands, asked before the main window's. By default those of the first
    /// page inside it that has some (a profile page lends its feed's), else none.
    virtual CommandGroup* commands();
    /// The page leaves its stack (it is destroyed later): no reply reaches it any more.
    void retire() { m_replies.drop(); }
    /// Wraps the callbacks this page hands to services, so none runs after the page has gone.
    Replies& replies() { return m_replies; }
    /// The caption a builder placed above the control, or null.
    wxStaticText* captionOf(const wxWindow* control) const;

protected:
    virtual void initUi() = 0;

    wxButton* addButton(ButtonOptions options);
    wxCheckBox* addCheckbox(CheckboxOptions options);
    wxCheckListBox* addCheckList(CheckListOptions options);
    wxChoice* addChoice(ChoiceOptions options);
    wxStaticText* addHint(HintOptions options);
    void addSection(SectionOptions options);
    VirtualList* addList(ListOptions options);
    wxSlider* addSlider(SliderOptions options);
    wxStaticText* addLabel(LabelOptions options);
    /// A label named "status" for the screen's state (loading, counts, failures, nothing here yet),
    /// with the status role that screen readers look for. Show failures and empty results with
    /// kit::reportStatus, so that they are also spoken.
    wxStaticText* addStatus(LabelOptions options);
    wxTextCtrl* addTextbox(TextboxOptions options);
    /// Runs `handler` on Escape without modifiers; other keys travel on to the parents.
    void onEscape(std::function<void()> handler);

    SectionLayout layout;

private:
    void keepCaption(wxWindow* control, wxStaticText* caption);
    wxStaticText* makeCaption(const wxString& label, const std::string& section);

    wxString m_title;
    std::vector<std::unique_ptr<VirtualList>> m_lists;
    std::map<const wxWindow*, wxStaticText*> m_captions;
    Replies m_replies;
};

/// `name` when not empty, else nameFromLabel(label): how a section is named.
std::string controlName(const std::string& name, const wxString& label);
/// Lower-case ASCII letters and digits of the label, words joined by underscores ("Load more" →
/// "load_more"); everything else dropped.
std::string nameFromLabel(const wxString& label);
/// Gives explanatory text the muted colour (70 % text, 30 % background), except in high contrast.
void mutedText(wxWindow* window);
/// Modal OK/Cancel question with Cancel as the default; true only for OK. The title leads the
/// dialog's text and the message follows it, because a screen reader reads an alert's texts and
/// never its window title. Each button takes an Alt+letter as withAltLetters gives it. Tab goes
/// between the two buttons only (kit::PlainMessageBoxTexts), and a cancel is said (cancelledText).
bool askYesNo(wxWindow* parent, const QuestionOptions& options);

} // namespace kit
