#include "a11y/gone_widget_states.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <array>
#include <utility>

namespace sonvela::a11y {

namespace {

using StateSetQuery = AtkStateSet* (*)(AtkObject*);

// The accessible classes whose state query gives nothing for a gone widget, each with its own slot
// so that its own query still answers while the widget lives.
constexpr std::array kAccessibleTypes = {
    gtk_button_accessible_get_type,          gtk_toggle_button_accessible_get_type,
    gtk_label_accessible_get_type,           gtk_entry_accessible_get_type,
    gtk_text_view_accessible_get_type,       gtk_window_accessible_get_type,
    gtk_expander_accessible_get_type,        gtk_menu_item_accessible_get_type,
    gtk_check_menu_item_accessible_get_type, gtk_combo_box_accessible_get_type,
    gtk_spin_button_accessible_get_type,     gtk_scale_accessible_get_type,
    gtk_notebook_accessible_get_type,        gtk_tree_view_accessible_get_type,
    gtk_scrolled_window_accessible_get_type, gtk_link_button_accessible_get_type,
};
constexpr int kClasses = static_cast<int>(kAccessibleTypes.size());

std::array<StateSetQuery, kClasses> g_ownQueries{};
bool g_installed = false;

AtkStateSet* defunctStates() {
    AtkStateSet* states = atk_state_set_new();
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
}

template <int Index> AtkStateSet* statesOrDefunct(AtkObject* accessible) {
    if (gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible)) == nullptr)
        return defunctStates();
    return g_ownQueries[Index](accessible);
}

// A notebook's page accessible outlives its page for a moment: GTK tells the bridge the page left
// while the page is already out of the notebook, and the bridge's questions then ask the notebook
// for the tab of a page it no longer has.
StateSetQuery g_pageStates = nullptr;
const gchar* (*g_pageName)(AtkObject*) = nullptr;

bool pageStillInItsNotebook(AtkObject* page) {
    AtkObject* notebook = atk_object_get_parent(page);
    if (!notebook || !GTK_IS_ACCESSIBLE(notebook))
        return false;
    auto* notebookWidget = gtk_accessible_get_widget(GTK_ACCESSIBLE(notebook));
    if (!notebookWidget || !GTK_IS_NOTEBOOK(notebookWidget))
        return false;
    AtkObject* content = atk_object_ref_accessible_child(page, 0);
    if (!content)
        return false;
    GtkWidget* contentWidget =
        GTK_IS_ACCESSIBLE(content) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(content)) : nullptr;
    g_object_unref(content);
    return contentWidget && gtk_notebook_page_num(GTK_NOTEBOOK(notebookWidget), contentWidget) >= 0;
}

AtkStateSet* pageStatesOrDefunct(AtkObject* page) {
    return pageStillInItsNotebook(page) ? g_pageStates(page) : defunctStates();
}

const gchar* pageNameWhileInItsNotebook(AtkObject* page) {
    if (page->name || pageStillInItsNotebook(page))
        return g_pageName(page);
    return nullptr;
}

void installNotebookPages() {
    auto* pageClass = ATK_OBJECT_CLASS(g_type_class_ref(GTK_TYPE_NOTEBOOK_PAGE_ACCESSIBLE));
    g_pageStates = pageClass->ref_state_set;
    g_pageName = pageClass->get_name;
    pageClass->ref_state_set = pageStatesOrDefunct;
    pageClass->get_name = pageNameWhileInItsNotebook;
}

// The class stays referenced for the process's life, so the changed table never goes away.
// Subclasses made later inherit the answer; those that chain up reach it through their parent.
template <int Index> void installOne() {
    auto* accessibleClass = ATK_OBJECT_CLASS(g_type_class_ref(kAccessibleTypes[Index]()));
    g_ownQueries[Index] = accessibleClass->ref_state_set;
    accessibleClass->ref_state_set = statesOrDefunct<Index>;
}

template <int... Index> void install(std::integer_sequence<int, Index...>) {
    (installOne<Index>(), ...);
}

} // namespace

void answerGoneWidgetsAsDefunct() {
    if (g_installed)
        return;
    g_installed = true;
    install(std::make_integer_sequence<int, kClasses>{});
    installNotebookPages();
}

} // namespace sonvela::a11y
