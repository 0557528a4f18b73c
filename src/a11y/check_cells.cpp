/*
 * Changes how GTK's container cells answer for their check marks, by replacing one entry in their
 * class table and hooking one signal. A state query goes to rowStates, which takes GTK's own
 * answer and adds what the inner mark says. A change of the mark arrives through
 * passMarkChangeToRow, which announces it again on the parent cell.
 */
#include "a11y/check_cells.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <cstring>

namespace sonvela::a11y {

namespace {

AtkStateSet* (*g_cellStates)(AtkObject*) = nullptr;

GtkBooleanCellAccessible* markOf(AtkObject* row) {
    for (GList* child = gtk_container_cell_accessible_get_children(GTK_CONTAINER_CELL_ACCESSIBLE(row)); child;
         child = child->next)
        if (GTK_IS_BOOLEAN_CELL_ACCESSIBLE(child->data))
            return GTK_BOOLEAN_CELL_ACCESSIBLE(child->data);
    return nullptr;
}

// The caller owns the returned set, as with GTK's own query, so the additions go straight into it.
// A row without a mark keeps GTK's answer unchanged.
AtkStateSet* rowStates(AtkObject* row) {
    AtkStateSet* states = g_cellStates(row);
    if (GtkBooleanCellAccessible* mark = markOf(row)) {
        // The mark itself never says it can be checked; its row can.
        atk_state_set_add_state(states, ATK_STATE_CHECKABLE);
        AtkStateSet* markStates = atk_object_ref_state_set(ATK_OBJECT(mark));
        if (atk_state_set_contains_state(markStates, ATK_STATE_CHECKED))
            atk_state_set_add_state(states, ATK_STATE_CHECKED);
        g_object_unref(markStates);
    }
    return states;
}

// Runs for every accessible's state change. The notification it sends for the row passes through
// here again and stops at the type test, since the row is no boolean cell. Returning TRUE keeps
// the hook installed; FALSE would remove it.
gboolean passMarkChangeToRow(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 3)
        return TRUE;
    auto* source = static_cast<GObject*>(g_value_get_object(&values[0]));
    const char* state = g_value_get_string(&values[1]);
    if (!GTK_IS_BOOLEAN_CELL_ACCESSIBLE(source) || !state || std::strcmp(state, "checked") != 0)
        return TRUE;
    AtkObject* row = atk_object_get_parent(ATK_OBJECT(source));
    if (row && GTK_IS_CONTAINER_CELL_ACCESSIBLE(row))
        atk_object_notify_state_change(row, ATK_STATE_CHECKED, g_value_get_boolean(&values[2]));
    return TRUE;
}

} // namespace

void reportCheckRowsAsChecked() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // The class stays referenced for the process's life, so the changed table never goes away.
    auto* rowClass = ATK_OBJECT_CLASS(g_type_class_ref(GTK_TYPE_CONTAINER_CELL_ACCESSIBLE));
    // Saved before the slot is overwritten, because rowStates calls it first.
    g_cellStates = rowClass->ref_state_set;
    rowClass->ref_state_set = rowStates;
    g_signal_add_emission_hook(g_signal_lookup("state-change", ATK_TYPE_OBJECT), 0, passMarkChangeToRow,
                               nullptr, nullptr);
}

} // namespace sonvela::a11y
