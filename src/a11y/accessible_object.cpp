#include "a11y/accessible_object.h"

#include <gtk/gtk.h>
#include <wx/dataview.h>
#include <wx/window.h>

namespace sonvela::a11y {

namespace {

// The widget a screen reader meets for the window: the tree view inside a data view, else the widget
// that takes the window's events (the entry of a text box, the button itself).
GtkWidget* widgetOf(wxWindow* window) {
    if (!window)
        return nullptr;
    if (auto* dataView = dynamic_cast<wxDataViewCtrl*>(window))
        return dataView->GtkGetTreeView();
    GtkWidget* widget = window->GetConnectWidget();
    return widget ? widget : window->GetHandle();
}

AtkObject* atkOf(wxWindow* window) {
    GtkWidget* widget = widgetOf(window);
    return widget ? gtk_widget_get_accessible(widget) : nullptr;
}

std::string text(const char* s) {
    return s ? std::string(s) : std::string();
}

} // namespace

void setAccessibleName(wxWindow* window, const std::string& name) {
    if (auto* atk = atkOf(window))
        atk_object_set_name(atk, name.c_str());
}

void setAccessibleDescription(wxWindow* window, const std::string& description) {
    if (auto* atk = atkOf(window))
        atk_object_set_description(atk, description.c_str());
}

std::string accessibleName(wxWindow* window) {
    auto* atk = atkOf(window);
    return atk ? text(atk_object_get_name(atk)) : std::string();
}

std::string accessibleDescription(wxWindow* window) {
    auto* atk = atkOf(window);
    return atk ? text(atk_object_get_description(atk)) : std::string();
}

void notifyAccessibleValueChanged(wxWindow* window) {
    if (auto* atk = atkOf(window))
        g_object_notify(G_OBJECT(atk), "accessible-value");
}

void markAsStatusBar(wxWindow* window) {
    if (auto* atk = atkOf(window))
        atk_object_set_role(atk, ATK_ROLE_STATUSBAR);
}

bool isStatusBar(wxWindow* window) {
    auto* atk = atkOf(window);
    return atk && atk_object_get_role(atk) == ATK_ROLE_STATUSBAR;
}

std::optional<int> focusedRow(wxWindow* dataView) {
    auto* view = dynamic_cast<wxDataViewCtrl*>(dataView);
    if (!view)
        return std::nullopt;
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(GTK_TREE_VIEW(view->GtkGetTreeView()), &path, nullptr);
    if (!path)
        return std::nullopt;
    std::optional<int> row;
    if (gtk_tree_path_get_depth(path) >= 1)
        row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return row;
}

std::string rowAccessibleName(wxWindow* dataView, int row, int column) {
    auto* atk = atkOf(dataView);
    if (!atk || !ATK_IS_TABLE(atk))
        return {};
    AtkObject* cell = atk_table_ref_at(ATK_TABLE(atk), row, column);
    if (!cell)
        return {};
    std::string name = text(atk_object_get_name(cell));
    g_object_unref(cell);
    return name;
}

} // namespace sonvela::a11y
