/*
 * Builds a page as sections of captioned wxWidgets controls and asks modal OK/Cancel questions. A
 * builder creates its control under the parent that `layout` gives for the section, connects the
 * callbacks it was given and adds the control to that section's sizer. Captioned builders make the
 * caption first, so that it precedes the control, and then record the pair for captionOf. init
 * runs the page's own initUi before the layout pass, and title changes travel up to the enclosing
 * view stack.
 */
#include "kit/view_panel.h"

#include "a11y/accessible_object.h"
#include "kit/accessibility.h"
#include "kit/check_list.h"
#include "kit/menus.h"
#include "kit/questions.h"
#include "kit/text_helpers.h"
#include "kit/view_stack.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/renderer.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cctype>

namespace kit {

namespace {
wxArrayString toArray(const std::vector<wxString>& items) {
    wxArrayString out;
    for (const auto& item : items)
        out.Add(item);
    return out;
}
} // namespace

// Works on UTF-8 bytes: "&Load - more…" becomes "load_more", because "&" and the three bytes of
// "…" match neither branch and " - " leaves a single underscore. A label without ASCII letters or
// digits gives an empty name.
std::string nameFromLabel(const wxString& label) {
    const std::string bytes = label.utf8_string();
    std::string out;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80 && std::isalnum(b)) {
            out += static_cast<char>(std::tolower(b));
        } else if (b == ' ' || b == '-' || b == '_') {
            if (!out.empty() && out.back() != '_')
                out += '_';
        }
    }
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out;
}

std::string controlName(const std::string& name, const wxString& label) {
    return name.empty() ? nameFromLabel(label) : name;
}

void mutedText(wxWindow* window) {
    if (!window || isHighContrast())
        return;
    const wxColour f = window->GetForegroundColour();
    const wxColour b =
        window->GetParent() ? window->GetParent()->GetBackgroundColour() : window->GetBackgroundColour();
    // Black on white gives (7 * 0 + 3 * 255) / 10 = 76, white on black 178. The weights add up to
    // 10, so results stay within 0 to 255.
    auto mix = [](int fg, int bg) { return static_cast<unsigned char>((7 * fg + 3 * bg) / 10); };
    window->SetForegroundColour(
        wxColour(mix(f.Red(), b.Red()), mix(f.Green(), b.Green()), mix(f.Blue(), b.Blue()), 255));
}

bool askYesNo(wxWindow* parent, const QuestionOptions& options) {
    const bool titled = !options.title.empty();
    wxMessageDialog dialog(parent, titled ? options.title : options.message, options.title,
                           wxOK | wxCANCEL | wxCANCEL_DEFAULT |
                               (options.warning ? wxICON_WARNING : wxICON_QUESTION));
    if (titled)
        dialog.SetExtendedMessage(options.message);
    // GTK's message box gives a custom label no Alt+letter of its own.
    const auto labels = withAltLetters({options.okLabel, options.cancelLabel});
    dialog.SetOKCancelLabels(labels[0], labels[1]);
    // A named local lives until the function returns and so spans ShowModal; a temporary would end
    // before the dialog opens.
    const PlainMessageBoxTexts plainTexts;
    const bool yes = dialog.ShowModal() == wxID_OK;
    if (!yes)
        sayQuestionCancelled(options.cancelledText);
    return yes;
}

// No controls are built here: initUi is virtual, and a call from this constructor could not reach
// the derived page. init makes that call later.
ViewPanel::ViewPanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      layout(this) {}

ViewPanel::~ViewPanel() {
    // Lists own their windows; destroy them before the panel's children go.
    m_lists.clear();
}

namespace {
// Searches depth first. At a nested page it asks that page's virtual commands(), so an override
// there wins, while the default searches the page's own children in turn. A page that has none is
// passed over for the next sibling.
CommandGroup* innerCommands(wxWindow* window) {
    for (wxWindow* child : window->GetChildren()) {
        if (auto* page = dynamic_cast<ViewPanel*>(child)) {
            if (auto* commands = page->commands())
                return commands;
        } else if (auto* commands = innerCommands(child)) {
            return commands;
        }
    }
    return nullptr;
}
} // namespace

CommandGroup* ViewPanel::commands() {
    return innerCommands(this);
}

void ViewPanel::init() {
    initUi();
    layout.relayout();
}

wxWindow* ViewPanel::focusTarget() {
    for (wxWindow* child : GetChildren()) {
        // A section's box would hand the focus on to its children on GTK; sections do not count.
        if (wxDynamicCast(child, wxStaticBox) || wxDynamicCast(child, wxStaticText))
            continue;
        // A button made with `focusable` false fails the last test, so the page does not open on
        // it.
        if (child->IsShown() && child->IsEnabled() && child->AcceptsFocusFromKeyboard())
            return child;
    }
    return this;
}

void ViewPanel::setTitle(const wxString& title) {
    // Stored before the stack is told, because the listener reads title() for the breadcrumb. A
    // title set before the page is pushed appears when push calls the listener.
    m_title = title;
    if (auto* stack = findViewStack(this); stack && stack->onChanged)
        stack->onChanged();
}

wxStaticText* ViewPanel::makeCaption(const wxString& label, const std::string& section) {
    auto* caption = newCaption(layout.parentFor(section), label);
    layout.add(section, caption, 0, wxLEFT | wxRIGHT | wxTOP, 4);
    return caption;
}

void ViewPanel::keepCaption(wxWindow* control, wxStaticText* caption) {
    m_captions[control] = caption;
    // GTK never takes a control's name from the text before it, so the caption names it here.
    nameAfterCaption(control, caption);
}

wxStaticText* ViewPanel::captionOf(const wxWindow* control) const {
    // Controls built without a caption, such as buttons, give null. A virtual list is recorded
    // under its window(), not under the VirtualList.
    const auto it = m_captions.find(control);
    return it == m_captions.end() ? nullptr : it->second;
}

wxButton* ViewPanel::addButton(ButtonOptions o) {
    auto* button = new wxButton(layout.parentFor(o.section), wxID_ANY, o.label, wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, "button");
    if (o.isDefault)
        button->SetDefault();
    if (!o.focusable)
        button->DisableFocusFromKeyboard();
    // Calling an empty std::function throws, so a button without a callback gets no binding.
    if (o.onClick)
        button->Bind(wxEVT_BUTTON, [cb = std::move(o.onClick)](wxCommandEvent&) { cb(); });
    layout.add(o.section, button, o.proportion, wxALL, 4);
    return button;
}

wxCheckBox* ViewPanel::addCheckbox(CheckboxOptions o) {
    auto* box = new wxCheckBox(layout.parentFor(o.section), wxID_ANY, o.label, wxDefaultPosition,
                               wxDefaultSize, 0, wxDefaultValidator, "check");
    box->SetValue(o.value);
    if (o.onToggle) {
        box->Bind(wxEVT_CHECKBOX, [cb = std::move(o.onToggle)](wxCommandEvent& e) { cb(e.GetInt() != 0); });
    }
    layout.add(o.section, box, o.proportion, wxALL, 4);
    return box;
}

wxCheckListBox* ViewPanel::addCheckList(CheckListOptions o) {
    auto* caption = makeCaption(o.caption, o.section);
    auto* list = new wxCheckListBox(layout.parentFor(o.section), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    toArray(o.items), 0, wxDefaultValidator, "listBox");
    readAsOneColumn(list);
    layout.add(o.section, list, o.proportion, wxEXPAND | wxALL, 4);
    keepCaption(list, caption);
    return list;
}

wxChoice* ViewPanel::addChoice(ChoiceOptions o) {
    auto* caption = makeCaption(o.caption, o.section);
    auto* choice = new wxChoice(layout.parentFor(o.section), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                toArray(o.items), 0, wxDefaultValidator, "choice");
    // An empty choice has no valid index, not even the default 0. Setting the selection sends no
    // event, so onChange does not hear of the initial choice.
    if (!o.items.empty())
        choice->SetSelection(o.selection);
    if (o.onChange)
        choice->Bind(wxEVT_CHOICE, [cb = std::move(o.onChange)](wxCommandEvent& e) { cb(e.GetInt()); });
    layout.add(o.section, choice, o.proportion, wxALL, 4);
    keepCaption(choice, caption);
    return choice;
}

wxStaticText* ViewPanel::addHint(HintOptions o) {
    auto* hint = newPlainText(layout.parentFor(o.section), wxString());
    hint->SetLabelText(o.text);
    mutedText(hint);
    // Wrap breaks up the label it finds, so the text must be set first.
    hint->Wrap(FromDIP(440));
    int indent = FromDIP(4);
    if (auto* box = dynamic_cast<wxCheckBox*>(o.control)) {
        // Moves the hint under the check box's label: unscaled, with a box 16 pixels wide, 4 + 2 +
        // 16 = 22. The cast gives null for other controls and for none, which leaves the indent at
        // 4.
        indent += FromDIP(2) + wxRendererNative::Get().GetCheckBoxSize(box, 0).GetWidth();
    }
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddSpacer(indent);
    row->Add(hint, 0, 0, 0);
    layout.sizerFor(o.section, wxHORIZONTAL)->Add(row, 0, wxBOTTOM, FromDIP(12));
    if (o.control) {
        // Passes the original text, not the label, which Wrap may have split into lines.
        setAccessibleDescription(o.control, o.text);
        // Tied to its control, the hint is no loose text that a screen reader reads out as well when
        // it enters the dialog or section around them.
        sonvela::a11y::setDescriptionRelation(o.control, hint);
    }
    return hint;
}

void ViewPanel::addSection(SectionOptions o) {
    // Later builders reach the section by this name: one titled "Sign in" without a name becomes
    // "sign_in". A title without ASCII letters or digits needs an explicit name to avoid an empty
    // one.
    layout.addSection(controlName(o.name, o.title), o.title, o.section);
}

VirtualList* ViewPanel::addList(ListOptions o) {
    auto* caption = makeCaption(o.caption, o.section);
    VirtualListOptions options;
    options.columns = std::move(o.columns);
    options.header = o.header;
    options.backend = o.backend;
    options.name = wxControl::RemoveMnemonics(o.caption);
    auto list = std::make_unique<VirtualList>(layout.parentFor(o.section), *o.source, std::move(options));
    layout.add(o.section, list->window(), o.proportion, wxEXPAND | wxALL, 4);
    keepCaption(list->window(), caption);
    // The panel owns the list. The vector may move its unique_ptrs as it grows, but the
    // VirtualList stays in place, so the returned pointer holds until the panel is destroyed.
    m_lists.push_back(std::move(list));
    return m_lists.back().get();
}

wxSlider* ViewPanel::addSlider(SliderOptions o) {
    auto* caption = makeCaption(o.caption, o.section);
    auto* slider =
        new wxSlider(layout.parentFor(o.section), wxID_ANY, o.value, o.minimum, o.maximum, wxDefaultPosition,
                     wxDefaultSize, wxSL_HORIZONTAL, wxDefaultValidator, "slider");
    if (o.onChange)
        slider->Bind(wxEVT_SLIDER, [cb = std::move(o.onChange)](wxCommandEvent& e) { cb(e.GetInt()); });
    if (o.valueText)
        setValueText(slider, [slider, text = std::move(o.valueText)] { return text(slider->GetValue()); });
    layout.add(o.section, slider, o.proportion, wxEXPAND | wxALL, 4);
    keepCaption(slider, caption);
    return slider;
}

wxStaticText* ViewPanel::addStatus(LabelOptions o) {
    auto* status = newPlainText(layout.parentFor(o.section), wxString());
    status->SetLabelText(o.text);
    layout.add(o.section, status, o.proportion, wxALL, 4);
    status->SetName("status");
    markAsStatus(status);
    return status;
}

wxStaticText* ViewPanel::addLabel(LabelOptions o) {
    // A label captions nothing (captions come with their controls), so it must not become the label
    // of whatever control follows it, and its text (often a service's or a member's) shows as it is.
    auto* label = newPlainText(layout.parentFor(o.section), wxString());
    label->SetLabelText(o.text);
    layout.add(o.section, label, o.proportion, wxALL, 4);
    return label;
}

wxTextCtrl* ViewPanel::addTextbox(TextboxOptions o) {
    auto* caption = makeCaption(o.caption, o.section);
    long style = 0;
    if (o.multiline)
        style |= wxTE_MULTILINE;
    if (o.readOnly)
        style |= wxTE_READONLY;
    if (o.password)
        style |= wxTE_PASSWORD;
    if (o.multiline && o.fitsText)
        style |= wxTE_NO_VSCROLL;
    // Without this style wx sends no wxEVT_TEXT_ENTER. It is chosen here because the callback is
    // moved away once the box exists.
    if (o.onEnter)
        style |= wxTE_PROCESS_ENTER;
    auto* box = new wxTextCtrl(layout.parentFor(o.section), wxID_ANY, o.value, wxDefaultPosition,
                               wxDefaultSize, style, wxDefaultValidator, "text");
    if (o.onEnter) {
        box->Bind(wxEVT_TEXT_ENTER, [cb = std::move(o.onEnter)](wxCommandEvent&) { cb(); });
        if (!o.multiline)
            enterOnlyOnTheEnterKey(*box);
    }
    layout.add(o.section, box, o.proportion, wxEXPAND | wxALL, 4);
    keepCaption(box, caption);
    return box;
}

void ViewPanel::onEscape(std::function<void()> handler) {
    // The char hook event climbs from the focused window through its parents, so the page sees
    // Escape before the StackPage around it. Returning without Skip stops it there, and the same
    // key press does not also go Back. Of two handlers on one page, the later one runs first and
    // keeps Escape from the earlier.
    Bind(wxEVT_CHAR_HOOK, [handler = std::move(handler)](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
            handler();
            return;
        }
        event.Skip();
    });
}

} // namespace kit
