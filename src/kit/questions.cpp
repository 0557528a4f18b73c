/*
 * Shows a modal question with answer buttons, a cancel button and an optional check box, and maps
 * the way it ended back to an answer index. Spoken texts go through one shared announcer that
 * setQuestionVoice stores; while none is set they are dropped. Independently of that, a
 * PlainMessageBoxTexts object holds a GTK hook for its lifetime that alters message dialogs as
 * they appear.
 */
#include "kit/questions.h"

#include "a11y/announcer.h"
#include "kit/accessibility.h"

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace kit {

namespace {

// Not owned: the announcer must stay alive for as long as it is set here, or be replaced by null
// first.
sonvela::a11y::Announcer* g_questionVoice = nullptr;

// Runs as a GTK window is mapped, before GTK picks the widget that takes the focus in it.
gboolean keepMessageTextsOutOfTabOrder(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    // Returning FALSE from an emission hook removes it, so every path returns TRUE, also for
    // widgets that are passed over.
    if (count == 0 || !G_VALUE_HOLDS_OBJECT(&values[0]))
        return TRUE;
    // The first value is the widget that emitted the signal. The hook sees every widget being
    // mapped, not just windows, so the type check comes before any other work.
    auto* object = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (!GTK_IS_MESSAGE_DIALOG(object))
        return TRUE;
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(object));
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    // A selectable label can take the keyboard focus; once it is not selectable, Tab passes it by.
    for (GList* child = children; child; child = child->next)
        if (GTK_IS_LABEL(child->data))
            gtk_label_set_selectable(GTK_LABEL(child->data), FALSE);
    // Frees only the list nodes; the labels still belong to the container.
    g_list_free(children);
    return TRUE;
}

} // namespace

void setQuestionVoice(sonvela::a11y::Announcer* announcer) {
    g_questionVoice = announcer;
}

void sayQuestionCancelled(const wxString& text) {
    sayQueued(text);
}

void sayQueued(const wxString& text) {
    if (g_questionVoice && !text.empty())
        g_questionVoice->speak(text.utf8_string(), sonvela::a11y::kQueue);
}

PlainMessageBoxTexts::PlainMessageBoxTexts() {
    // The lookup gives 0 while the GtkWidget class is not loaded, so GTK must be running before
    // this object is made; with 0 no hook is added.
    m_signal = g_signal_lookup("map", GTK_TYPE_WIDGET);
    if (m_signal != 0)
        m_hook = g_signal_add_emission_hook(m_signal, 0, keepMessageTextsOutOfTabOrder, nullptr, nullptr);
}

PlainMessageBoxTexts::~PlainMessageBoxTexts() {
    if (m_hook != 0)
        g_signal_remove_emission_hook(m_signal, m_hook);
}

QuestionAnswer askQuestion(wxWindow* parent, const QuestionDialogOptions& options) {
    wxDialog dialog(parent, wxID_ANY, options.title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
                    "dialog");
    auto* column = new wxBoxSizer(wxVERTICAL);
    // A text that labels nothing: a screen reader reads it with the window's name as the window opens.
    auto* question = newPlainText(&dialog, options.question);
    question->Wrap(dialog.FromDIP(440));
    column->Add(question, 0, wxALL, dialog.FromDIP(12));

    // The answers come first among the window's children, so Tab goes from them to the check box.
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    std::vector<wxButton*> answers;
    for (std::size_t i = 0; i < options.answers.size(); ++i) {
        // Answer i gets the id wxID_HIGHEST + 1 + i: the second button ends the dialog with
        // wxID_HIGHEST + 2, which is turned back into index 1 after ShowModal.
        auto* button = new wxButton(&dialog, wxID_HIGHEST + 1 + static_cast<int>(i), options.answers[i],
                                    wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
        button->Bind(wxEVT_BUTTON, [&dialog, id = button->GetId()](wxCommandEvent&) { dialog.EndModal(id); });
        row->Add(button, 0, wxRIGHT, dialog.FromDIP(8));
        answers.push_back(button);
    }
    auto* cancel = new wxButton(&dialog, wxID_CANCEL, options.cancelLabel, wxDefaultPosition, wxDefaultSize,
                                0, wxDefaultValidator, "button");
    row->Add(cancel, 0);
    wxCheckBox* box = nullptr;
    if (!options.checkBox.empty()) {
        box = new wxCheckBox(&dialog, wxID_ANY, options.checkBox, wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "check");
        // Tab follows the order of creation, the layout follows the sizer: the box stands above
        // the buttons yet comes after them.
        column->Add(box, 0, wxLEFT | wxRIGHT | wxBOTTOM, dialog.FromDIP(12));
    }
    column->Add(row, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, dialog.FromDIP(12));
    // Cancel needs no handler of its own: wxDialog ends with this id for the button, the Escape
    // key and the closing of the window.
    dialog.SetEscapeId(wxID_CANCEL);
    dialog.SetSizerAndFit(column);
    dialog.Centre(wxBOTH);
    wxWindow* first = answers.empty() ? static_cast<wxWindow*>(cancel) : answers.front();
    if (!answers.empty())
        answers.front()->SetDefault();
    first->SetFocus();

    const int result = dialog.ShowModal();
    QuestionAnswer answer;
    // The tick is reported even when the question was cancelled, so callers must look at the
    // answer before acting on it.
    answer.checked = box && box->GetValue();
    // A result outside the answers' ids counts as cancelled: the answer keeps its initial value
    // and the cancelled text is spoken.
    if (result > wxID_HIGHEST && result <= wxID_HIGHEST + static_cast<int>(options.answers.size()))
        answer.answer = static_cast<std::size_t>(result - wxID_HIGHEST - 1);
    else
        sayQuestionCancelled(options.cancelledText);
    return answer;
}

} // namespace kit
