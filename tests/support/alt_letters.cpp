/*
 * Collects the mnemonics of a window in two passes and checks the result. One pass follows the wx
 * window tree for captions that a ViewPanel ties to a control, the other follows the GTK widget
 * tree for buttons, and both append to one list. altLetterFaults reads that list afterwards and
 * turns it into readable messages. The list borrows its widget pointers, so the window has to
 * outlive its use, and the calls belong on the GUI thread.
 */
#include "support/alt_letters.h"

#include "kit/accessibility.h"
#include "kit/view_panel.h"

#include <wx/dataview.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <algorithm>
#include <map>

namespace sonvela::test {

namespace {

// A std::string must not be built from a null pointer, so a missing widget, accessible or name
// becomes an empty text.
std::string nameOf(GtkWidget* widget) {
    AtkObject* accessible = widget ? gtk_widget_get_accessible(widget) : nullptr;
    const char* name = accessible ? atk_object_get_name(accessible) : nullptr;
    return name ? name : "";
}

// The widget a screen reader meets and the focus goes to: a data view's tree view.
GtkWidget* widgetOf(wxWindow* window) {
    if (auto* dataView = dynamic_cast<wxDataViewCtrl*>(window))
        return dataView->GtkGetTreeView();
    GtkWidget* widget = window->GetConnectWidget();
    return widget ? widget : window->GetHandle();
}

// Compares native handles. A GTK toplevel that wx does not list gives null, and altLettersOf then
// looks for its buttons alone.
wxWindow* wxWindowOf(GtkWidget* window) {
    for (auto* top : wxTopLevelWindows)
        if (top->GetHandle() == window)
            return top;
    return nullptr;
}

// Starts at the parent, so a panel is not its own surroundings, and the nearest one wins when
// panels are nested.
kit::ViewPanel* panelAround(wxWindow* window) {
    for (wxWindow* up = window->GetParent(); up; up = up->GetParent())
        if (auto* panel = dynamic_cast<kit::ViewPanel*>(up))
            return panel;
    return nullptr;
}

void findCaptions(wxWindow* root, std::vector<AltLetter>& out) {
    for (wxWindow* child : root->GetChildren()) {
        if (!child->IsShownOnScreen())
            continue;
        if (auto* panel = panelAround(child)) {
            wxStaticText* caption = panel->captionOf(child);
            // The type check must pass before the GTK_LABEL cast and the mnemonic calls below,
            // which need a real GtkLabel.
            if (caption && caption->IsShownOnScreen() && !kit::captionName(caption).empty() &&
                GTK_IS_LABEL(caption->GetHandle())) {
                GtkLabel* label = GTK_LABEL(caption->GetHandle());
                AltLetter letter;
                letter.text = kit::captionName(caption).utf8_string();
                letter.control = widgetOf(child);
                letter.name = nameOf(letter.control);
                letter.key = gtk_label_get_mnemonic_keyval(label);
                // May be null or some other widget; it is kept as found so that altLetterFaults
                // can report it.
                letter.reaches = gtk_label_get_mnemonic_widget(label);
                out.push_back(std::move(letter));
            }
        }
        findCaptions(child, out);
    }
}

// Searches depth first for the first label. The lambda captures nothing because it has to convert
// to a C function pointer, so the result travels through the data pointer.
GtkLabel* labelInside(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget))
        return GTK_LABEL(widget);
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GtkLabel* found = nullptr;
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
            auto** label = static_cast<GtkLabel**>(data);
            // gtk_container_forall cannot be stopped early, so later children are skipped once a
            // label is found.
            if (!*label)
                *label = labelInside(child);
        },
        &found);
    return found;
}

// A combo box's drop-down button and a list's column headers are parts of those controls.
bool partOfAnotherControl(GtkWidget* widget) {
    return GTK_IS_COMBO_BOX(widget) || GTK_IS_TREE_VIEW(widget);
}

void findButtons(GtkWidget* widget, std::vector<AltLetter>& out) {
    // An unmapped widget hides its whole subtree, for instance a notebook page that is not in
    // front.
    if (!gtk_widget_get_mapped(widget) || partOfAnotherControl(widget))
        return;
    if (GTK_IS_BUTTON(widget)) {
        if (GtkLabel* label = labelInside(widget)) {
            AltLetter letter;
            letter.text = gtk_label_get_text(label);
            letter.control = widget;
            letter.name = nameOf(widget);
            letter.key = gtk_label_get_mnemonic_keyval(label);
            // Same widget as the control, so the wrong-target check in altLetterFaults cannot fire
            // for a button.
            letter.reaches = widget;
            letter.button = true;
            out.push_back(std::move(letter));
        }
        return;
    }
    if (!GTK_IS_CONTAINER(widget))
        return;
    // Gathers the children first, so the recursion runs outside the container's own iteration.
    std::vector<GtkWidget*> children;
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
            static_cast<std::vector<GtkWidget*>*>(data)->push_back(child);
        },
        &children);
    for (GtkWidget* child : children)
        findButtons(child, out);
}

} // namespace

std::vector<AltLetter> altLettersOf(GtkWidget* window) {
    std::vector<AltLetter> out;
    if (!window)
        return out;
    if (wxWindow* top = wxWindowOf(window))
        findCaptions(top, out);
    findButtons(window, out);
    return out;
}

std::string altKeyName(guint key) {
    const guint32 ch = gdk_keyval_to_unicode(gdk_keyval_to_upper(key));
    if (key == GDK_KEY_VoidSymbol || ch == 0)
        return "no Alt+letter";
    // g_unichar_to_utf8 writes at most six bytes and no terminator; the zeroed array supplies it.
    char utf8[8] = {};
    g_unichar_to_utf8(ch, utf8);
    return std::string("Alt+") + utf8;
}

std::vector<std::string> altLetterFaults(const std::vector<AltLetter>& letters,
                                         const std::vector<std::string>& without) {
    std::vector<std::string> faults;
    // Keeps the first item seen for a key, since emplace does not overwrite. With three items on
    // one letter, the second and the third are both reported against the first.
    std::map<guint, std::string> used;
    for (const auto& l : letters) {
        const std::string what = std::string(l.button ? "the button '" : "the caption '") + l.text + "'";
        // Excuses only a missing letter; an exempt text that has one still goes through the other
        // checks.
        const bool exempt = std::find(without.begin(), without.end(), l.text) != without.end();
        if (l.key == GDK_KEY_VoidSymbol) {
            if (!exempt)
                faults.push_back(what + " has no Alt+letter");
        } else if (auto [it, fresh] = used.emplace(l.key, what); !fresh) {
            faults.push_back(altKeyName(l.key) + " is both " + it->second + " and " + what);
        }
        if (l.key != GDK_KEY_VoidSymbol && l.reaches != l.control)
            faults.push_back(altKeyName(l.key) + " of " + what + " reaches a " +
                             (l.reaches ? G_OBJECT_TYPE_NAME(l.reaches) : "nothing") + ", not its " +
                             G_OBJECT_TYPE_NAME(l.control));
        if (l.name.find_first_of("&_") != std::string::npos)
            faults.push_back(what + " is named '" + l.name + "' to a screen reader");
    }
    return faults;
}

bool pressAltLetter(GtkWidget* window, guint key) {
    return GTK_IS_WINDOW(window) && gtk_window_mnemonic_activate(GTK_WINDOW(window), key, GDK_MOD1_MASK);
}

bool focusIsIn(GtkWidget* window, GtkWidget* control) {
    GtkWidget* focus = GTK_IS_WINDOW(window) ? gtk_window_get_focus(GTK_WINDOW(window)) : nullptr;
    // A widget does not count as its own ancestor, hence the separate equality test.
    return focus && control && (focus == control || gtk_widget_is_ancestor(focus, control));
}

} // namespace sonvela::test
