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
GType accessibleType(int index) {
    switch (index) {
    case 0: return GTK_TYPE_BUTTON_ACCESSIBLE;
    case 1: return GTK_TYPE_TOGGLE_BUTTON_ACCESSIBLE;
    case 2: return GTK_TYPE_LABEL_ACCESSIBLE;
    case 3: return GTK_TYPE_ENTRY_ACCESSIBLE;
    case 4: return GTK_TYPE_TEXT_VIEW_ACCESSIBLE;
    case 5: return GTK_TYPE_WINDOW_ACCESSIBLE;
    case 6: return GTK_TYPE_EXPANDER_ACCESSIBLE;
    case 7: return GTK_TYPE_MENU_ITEM_ACCESSIBLE;
    case 8: return GTK_TYPE_CHECK_MENU_ITEM_ACCESSIBLE;
    case 9: return GTK_TYPE_COMBO_BOX_ACCESSIBLE;
    case 10: return GTK_TYPE_SPIN_BUTTON_ACCESSIBLE;
    case 11: return GTK_TYPE_SCALE_ACCESSIBLE;
    case 12: return GTK_TYPE_NOTEBOOK_ACCESSIBLE;
    case 13: return GTK_TYPE_TREE_VIEW_ACCESSIBLE;
    case 14: return GTK_TYPE_SCROLLED_WINDOW_ACCESSIBLE;
    default: return GTK_TYPE_LINK_BUTTON_ACCESSIBLE;
    }
}
constexpr int kClasses = 16;

std::array<StateSetQuery, kClasses> g_ownQueries{};
bool g_installed = false;

AtkStateSet* defunctStates() {
    AtkStateSet* states = atk_state_set_new();
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
}

template <int Index>
AtkStateSet* statesOrDefunct(AtkObject* accessible) {
    if (gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible)) == nullptr)
        return defunctStates();
    return g_ownQueries[Index](accessible);
}

template <int... Index>
void install(std::integer_sequence<int, Index...>) {
    // The classes stay referenced for the process's life, so the changed tables never go away.
    // Subclasses made later inherit the answer; those that chain up reach it through their parent.
    ((g_ownQueries[Index] = ATK_OBJECT_CLASS(g_type_class_ref(accessibleType(Index)))->ref_state_set,
      ATK_OBJECT_CLASS(g_type_class_peek(accessibleType(Index)))->ref_state_set = statesOrDefunct<Index>),
     ...);
}

} // namespace

void answerGoneWidgetsAsDefunct() {
    if (g_installed)
        return;
    g_installed = true;
    install(std::make_integer_sequence<int, kClasses>{});
}

} // namespace sonvela::a11y
