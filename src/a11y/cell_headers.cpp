#include "a11y/cell_headers.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <array>

namespace sonvela::a11y {

namespace {

using HeaderQuery = GPtrArray* (*)(AtkTableCell*);

HeaderQuery g_columnHeaders = nullptr;
HeaderQuery g_rowHeaders = nullptr;

GPtrArray* listOr(HeaderQuery query, AtkTableCell* cell) {
    GPtrArray* headers = query ? query(cell) : nullptr;
    return headers ? headers : g_ptr_array_new_with_free_func(g_object_unref);
}

GPtrArray* columnHeadersOrNone(AtkTableCell* cell) {
    return listOr(g_columnHeaders, cell);
}

GPtrArray* rowHeadersOrNone(AtkTableCell* cell) {
    return listOr(g_rowHeaders, cell);
}

// Each cell kind keeps its own copy of the interface, copied from the cell class when it is first
// made; every kind is changed, and its own queries are the ones the base cell had.
void answerFor(GType type) {
    auto* cellClass = g_type_class_ref(type);
    auto* iface = static_cast<AtkTableCellIface*>(g_type_interface_peek(cellClass, ATK_TYPE_TABLE_CELL));
    if (!iface)
        return;
    if (iface->get_column_header_cells != columnHeadersOrNone) {
        if (!g_columnHeaders)
            g_columnHeaders = iface->get_column_header_cells;
        iface->get_column_header_cells = columnHeadersOrNone;
    }
    if (iface->get_row_header_cells != rowHeadersOrNone) {
        if (!g_rowHeaders)
            g_rowHeaders = iface->get_row_header_cells;
        iface->get_row_header_cells = rowHeadersOrNone;
    }
}

} // namespace

void answerCellHeadersAsLists() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // The classes stay referenced for the process's life, so the changed tables never go away.
    const std::array<GType, 6> kinds = {GTK_TYPE_CELL_ACCESSIBLE,       GTK_TYPE_RENDERER_CELL_ACCESSIBLE,
                                        GTK_TYPE_TEXT_CELL_ACCESSIBLE,  GTK_TYPE_BOOLEAN_CELL_ACCESSIBLE,
                                        GTK_TYPE_IMAGE_CELL_ACCESSIBLE, GTK_TYPE_CONTAINER_CELL_ACCESSIBLE};
    for (GType kind : kinds)
        answerFor(kind);
}

} // namespace sonvela::a11y
