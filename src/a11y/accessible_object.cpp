/*
 * Reaches the ATK object behind a wx window and reads or changes its name, description, role,
 * relations and attributes. Lookups go through widgetOf and atkOf, and where they find nothing,
 * setters do nothing and getters answer empty, false or nullopt. A relation is kept as two halves,
 * one on each object, so tying and untying touch both. Two things outlive the call that sets them
 * up: label callbacks, owned by their signal connection, and slider texts, stored on the
 * accessible object. Slider texts also rest on a process-wide change to the scale's accessible
 * class, kept in unlocked globals, so calls must stay on one thread.
 */
#include "a11y/accessible_object.h"

#include <gtk/gtk-a11y.h>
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

// The object is borrowed from its widget: callers must not unref it, nor keep it past the widget's
// life.
AtkObject* atkOf(wxWindow* window) {
    GtkWidget* widget = widgetOf(window);
    return widget ? gtk_widget_get_accessible(widget) : nullptr;
}

// ATK answers null for a name or description that was never set, and a std::string must not be
// built from null.
std::string text(const char* s) {
    return s ? std::string(s) : std::string();
}

// A callback owned by a GTK signal connection: freed with the connection, when its widget goes.
using Callback = std::function<void()>;

// Has the parameter list of a "notify" handler; a signal with other arguments needs its own
// handler. The callback is called unchecked, so it must not be empty.
void runOnNotify(GObject*, GParamSpec*, gpointer data) {
    (*static_cast<Callback*>(data))();
}

void freeCallback(gpointer data, GClosure*) {
    delete static_cast<Callback*>(data);
}

// The heap copy of the callback belongs to the connection from here on. GLib calls freeCallback
// when the connection ends, so nothing else may delete it.
void connect(GtkWidget* widget, const char* signal, GCallback handler, Callback callback) {
    g_signal_connect_data(widget, signal, handler, new Callback(std::move(callback)), freeCallback,
                          GConnectFlags(0));
}

// A target without a name still adds an empty string, so the result has one item for each target.
std::vector<std::string> relationNames(wxWindow* window, AtkRelationType type) {
    std::vector<std::string> names;
    auto* atk = atkOf(window);
    if (!atk)
        return names;
    // This call hands over a reference, while the relation and its target array stay owned by the
    // set. The names are therefore copied out before the set is released.
    AtkRelationSet* relations = atk_object_ref_relation_set(atk);
    if (!relations)
        return names;
    if (AtkRelation* relation = atk_relation_set_get_relation_by_type(relations, type)) {
        GPtrArray* targets = atk_relation_get_target(relation);
        for (guint i = 0; targets && i < targets->len; ++i)
            names.push_back(text(atk_object_get_name(ATK_OBJECT(g_ptr_array_index(targets, i)))));
    }
    g_object_unref(relations);
    return names;
}

// GTK's scale says its value only as a number. The text a slider shows rides on its accessible object
// and is added to the object attributes the scale's accessible class answers; the class is changed
// once, the first time a slider gets a text, and asks the attributes it had before for the rest.
using ValueText = std::function<std::string()>;
constexpr const char* kValueTextKey = "sonvela-value-text";
AtkAttributeSet* (*g_scaleAttributes)(AtkObject*) = nullptr;

// Runs at every attribute read of any scale, including those that never got a text; these fall
// through with the class's own list.
AtkAttributeSet* scaleAttributes(AtkObject* accessible) {
    AtkAttributeSet* attributes = g_scaleAttributes ? g_scaleAttributes(accessible) : nullptr;
    auto* valueText = static_cast<ValueText*>(g_object_get_data(G_OBJECT(accessible), kValueTextKey));
    // A gone slider's text could reach into what its window showed; it answers the number alone.
    if (!valueText || !*valueText || !gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible)))
        return attributes;
    // Whoever asked for the list frees it with atk_attribute_set_free, which releases the name and
    // value with g_free. The strings must therefore come from GLib's allocator, not from new or
    // from the temporary std::string.
    auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
    attribute->name = g_strdup("valuetext");
    attribute->value = g_strdup((*valueText)().c_str());
    return g_slist_prepend(attributes, attribute);
}

void answerValueTexts() {
    static bool installed = false;
    if (installed)
        return;
    // A second pass would save scaleAttributes as its own predecessor, and each read would then
    // call itself without end.
    installed = true;
    // The class reference is never given back, which keeps the changed class loaded.
    auto* scaleClass = ATK_OBJECT_CLASS(g_type_class_ref(GTK_TYPE_SCALE_ACCESSIBLE));
    g_scaleAttributes = scaleClass->get_attributes;
    scaleClass->get_attributes = scaleAttributes;
}

void freeValueText(gpointer data) {
    delete static_cast<ValueText*>(data);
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

void setAccessibleValueText(wxWindow* slider, std::function<std::string()> text) {
    GtkWidget* widget = widgetOf(slider);
    if (!widget || !GTK_IS_SCALE(widget))
        return;
    answerValueTexts();
    AtkObject* atk = gtk_widget_get_accessible(widget);
    // Storing under the same key frees the earlier text through freeValueText. A null pointer
    // removes the entry, so scaleAttributes finds nothing and adds no "valuetext".
    g_object_set_data_full(G_OBJECT(atk), kValueTextKey, text ? new ValueText(std::move(text)) : nullptr,
                           freeValueText);
}

std::optional<std::string> accessibleAttribute(wxWindow* window, const std::string& name) {
    auto* atk = atkOf(window);
    if (!atk)
        return std::nullopt;
    std::optional<std::string> value;
    // The list belongs to this function, so the value is copied before the list is freed. The
    // first match wins, and scaleAttributes puts its "valuetext" at the front.
    AtkAttributeSet* attributes = atk_object_get_attributes(atk);
    for (GSList* item = attributes; item; item = item->next) {
        const auto* attribute = static_cast<const AtkAttribute*>(item->data);
        if (attribute->name && name == attribute->name) {
            value = text(attribute->value);
            break;
        }
    }
    atk_attribute_set_free(attributes);
    return value;
}

void markAsStatusBar(wxWindow* window) {
    if (auto* atk = atkOf(window))
        atk_object_set_role(atk, ATK_ROLE_STATUSBAR);
}

bool isStatusBar(wxWindow* window) {
    auto* atk = atkOf(window);
    return atk && atk_object_get_role(atk) == ATK_ROLE_STATUSBAR;
}

void setLabelRelation(wxWindow* control, wxWindow* label) {
    auto* target = atkOf(control);
    auto* source = atkOf(label);
    if (!target || !source)
        return;
    // Both calls ignore a pair that is already there.
    atk_object_add_relationship(target, ATK_RELATION_LABELLED_BY, source);
    atk_object_add_relationship(source, ATK_RELATION_LABEL_FOR, target);
}

void clearLabelRelation(wxWindow* control, wxWindow* label) {
    auto* target = atkOf(control);
    auto* source = atkOf(label);
    if (!target || !source)
        return;
    atk_object_remove_relationship(target, ATK_RELATION_LABELLED_BY, source);
    atk_object_remove_relationship(source, ATK_RELATION_LABEL_FOR, target);
}

void tieGroupToTitle(wxWindow* box) {
    // The frame widget itself is needed here to find its title, so this asks for the handle and
    // not for atkOf. A box without a title widget is left as it was.
    GtkWidget* frame = box ? box->GetHandle() : nullptr;
    if (!frame || !GTK_IS_FRAME(frame))
        return;
    GtkWidget* title = gtk_frame_get_label_widget(GTK_FRAME(frame));
    if (!title)
        return;
    AtkObject* group = gtk_widget_get_accessible(frame);
    AtkObject* label = gtk_widget_get_accessible(title);
    atk_object_add_relationship(group, ATK_RELATION_LABELLED_BY, label);
    atk_object_add_relationship(label, ATK_RELATION_LABEL_FOR, group);
    atk_object_set_role(label, ATK_ROLE_REDUNDANT_OBJECT);
}

std::vector<std::string> labelledByNames(wxWindow* window) {
    return relationNames(window, ATK_RELATION_LABELLED_BY);
}

std::vector<std::string> describedNames(wxWindow* text) {
    return relationNames(text, ATK_RELATION_DESCRIPTION_FOR);
}

void setDescriptionRelation(wxWindow* control, wxWindow* text) {
    auto* target = atkOf(control);
    auto* source = atkOf(text);
    if (!target || !source)
        return;
    atk_object_add_relationship(target, ATK_RELATION_DESCRIBED_BY, source);
    atk_object_add_relationship(source, ATK_RELATION_DESCRIPTION_FOR, target);
}

void onLabelTextChanged(wxWindow* label, std::function<void()> changed) {
    // The "::label" detail limits the signal to the label property, so other property changes
    // don't run the callback.
    if (GtkWidget* widget = label ? label->GetHandle() : nullptr; widget && GTK_IS_LABEL(widget))
        connect(widget, "notify::label", G_CALLBACK(runOnNotify), std::move(changed));
}

bool isShowing(wxWindow* window) {
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    // wx checks the shown state of the window and its parents; GTK adds whether the widget is
    // really mapped.
    return widget && window->IsShownOnScreen() && gtk_widget_get_mapped(widget);
}

std::optional<int> focusedRow(wxWindow* dataView) {
    auto* view = dynamic_cast<wxDataViewCtrl*>(dataView);
    if (!view)
        return std::nullopt;
    GtkTreePath* path = nullptr;
    // GTK allocates the path for the caller, and leaves it null when there is no cursor.
    gtk_tree_view_get_cursor(GTK_TREE_VIEW(view->GtkGetTreeView()), &path, nullptr);
    if (!path)
        return std::nullopt;
    std::optional<int> row;
    // Only the top-level index counts: a cursor at path 3:1 gives row 3. The index array belongs
    // to the path, so it is read before the path is freed.
    if (gtk_tree_path_get_depth(path) >= 1)
        row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return row;
}

std::string rowAccessibleName(wxWindow* dataView, int row, int column) {
    auto* atk = atkOf(dataView);
    if (!atk || !ATK_IS_TABLE(atk))
        return {};
    // The cell comes with a reference of its own, released once its name has been copied.
    AtkObject* cell = atk_table_ref_at(ATK_TABLE(atk), row, column);
    if (!cell)
        return {};
    std::string name = text(atk_object_get_name(cell));
    g_object_unref(cell);
    return name;
}

} // namespace sonvela::a11y
