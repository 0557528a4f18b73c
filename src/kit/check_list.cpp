#include "kit/check_list.h"

#include <gtk/gtk.h>
#include <wx/checklst.h>

namespace kit {

// The cursor is the row GTK reports as focused and the one Space toggles; it goes with the selection.
void focusARow(wxCheckListBox* list) {
    if (list->IsEmpty())
        return;
    int row = list->GetSelection();
    if (row == wxNOT_FOUND)
        row = 0;
    GtkTreePath* cursor = nullptr;
    gtk_tree_view_get_cursor(list->m_treeview, &cursor, nullptr);
    const bool onRow = cursor && gtk_tree_path_get_indices(cursor)[0] == row && list->IsSelected(row);
    if (cursor)
        gtk_tree_path_free(cursor);
    if (onRow)
        return;
    // With its column as the focused one, Space toggles the row's mark at the first press.
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_view_set_cursor(list->m_treeview, path, gtk_tree_view_get_column(list->m_treeview, 0), FALSE);
    gtk_tree_path_free(path);
}

void readAsOneColumn(wxCheckListBox* list) {
    GtkTreeView* tree = list->m_treeview;
    GtkTreeViewColumn* marks = gtk_tree_view_get_column(tree, 0);
    GtkTreeViewColumn* texts = gtk_tree_view_get_column(tree, 1);
    if (!marks || !texts)
        return;
    GList* renderers = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(marks));
    auto* mark = renderers ? GTK_CELL_RENDERER(renderers->data) : nullptr;
    g_list_free(renderers);
    if (!mark || !GTK_IS_CELL_RENDERER_TOGGLE(mark))
        return;
    // The toggle keeps its "toggled" handler, which checks the row; only its column changes.
    g_object_ref(mark);
    gtk_tree_view_remove_column(tree, marks);
    gtk_tree_view_column_pack_start(texts, mark, FALSE);
    gtk_cell_layout_reorder(GTK_CELL_LAYOUT(texts), mark, 0);
    gtk_tree_view_column_add_attribute(texts, mark, "active", 0);
    g_object_unref(mark);
    list->Bind(wxEVT_SET_FOCUS, [list](wxFocusEvent& event) {
        focusARow(list);
        event.Skip();
    });
}

} // namespace kit
