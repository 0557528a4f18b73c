// The data-view backend: a native GtkTreeView over a virtual model, whose rows are table cells that
// screen readers read with their text.

#include "a11y/accessible_object.h"
#include "kit/held_keys.h"
#include "kit/keys.h"
#include "kit/list_source.h"
#include "kit/picture_text_cell.h"
#include "kit/text_helpers.h"

#include <gtk/gtk.h>
#include <wx/dataview.h>
#include <wx/imaglist.h>
#include <wx/weakref.h>

namespace kit {

namespace {

// The tree view binds keys that are the window's own shortcuts: Ctrl+F to a search box of its own
// (even with type-ahead off, and that unnamed box swallows the next letters), Ctrl+N and Ctrl+P to
// moving the cursor, Ctrl+Shift+Up and Down to moving the cursor too. Without these bindings the keys
// reach the window's New voxlet, Play, Search and hangout volume commands from inside a list. The
// bindings belong to the tree view class, so taking them out once covers every list.
void leaveWindowShortcutsToTheWindow(GtkTreeView* tree) {
    static bool done = false;
    if (done)
        return;
    done = true;
    GtkBindingSet* bindings = gtk_binding_set_by_class(GTK_TREE_VIEW_GET_CLASS(tree));
    const auto ctrl = GDK_CONTROL_MASK;
    const auto ctrlShift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    for (const guint key : {GDK_KEY_f, GDK_KEY_F, GDK_KEY_n, GDK_KEY_p})
        gtk_binding_entry_remove(bindings, key, ctrl);
    for (const guint key : {GDK_KEY_Up, GDK_KEY_Down, GDK_KEY_KP_Up, GDK_KEY_KP_Down})
        gtk_binding_entry_remove(bindings, key, ctrlShift);
}

// A list draws its selected row as selected only while it holds the focus: a page of several lists
// (a profile's pins and its voxlets) would otherwise show a selected row in each, and the eye could
// not tell where the keys go. The selection itself stays, so the list's place and what a screen
// reader reads are as they were.
constexpr const char* kUnfocusedClass = "sonvela-unfocused";

void drawSelectionOnlyWithTheFocus(GtkWidget* tree) {
    static bool styled = false;
    if (!styled) {
        styled = true;
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css,
                                        "treeview.view.sonvela-unfocused:selected {"
                                        " background-color: @theme_base_color; color: @theme_text_color; }",
                                        -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
    }
    auto mark = +[](GtkWidget* widget, GdkEvent* event, gpointer) -> gboolean {
        GtkStyleContext* style = gtk_widget_get_style_context(widget);
        if (event->focus_change.in)
            gtk_style_context_remove_class(style, kUnfocusedClass);
        else
            gtk_style_context_add_class(style, kUnfocusedClass);
        gtk_widget_queue_draw(widget);
        return FALSE;
    };
    g_signal_connect(tree, "focus-in-event", G_CALLBACK(mark), nullptr);
    g_signal_connect(tree, "focus-out-event", G_CALLBACK(mark), nullptr);
    if (!gtk_widget_has_focus(tree))
        gtk_style_context_add_class(gtk_widget_get_style_context(tree), kUnfocusedClass);
}

class RowViewCtrl final : public wxDataViewCtrl {
public:
    using wxDataViewCtrl::wxDataViewCtrl;

    /// Set while a menu opened from the keyboard is being made: it shows at the current row.
    bool menuFromKeys = false;

protected:
    // Menus a screen opens without a place come to the pointer; one opened from the keys belongs at the
    // row it is about, where the eye and a magnifier already are.
    bool DoPopupMenu(wxMenu* menu, int x, int y) override {
        if (menuFromKeys && x == -1 && y == -1) {
            const wxDataViewItem item = GetCurrentItem();
            const wxRect rect = item.IsOk() ? GetItemRect(item) : wxRect();
            x = rect.IsEmpty() ? 0 : rect.GetLeft() + FromDIP(16);
            y = rect.IsEmpty() ? 0 : rect.GetBottom();
        }
        return wxDataViewCtrl::DoPopupMenu(menu, x, y);
    }
};

class RowModel final : public wxDataViewVirtualListModel {
public:
    // Starts empty: the list sets the count right after, and the tree view builds its per-row
    // records at every reset, so starting with the rows would build them twice.
    RowModel(ListSource& source, bool header)
        : wxDataViewVirtualListModel(0), m_source(&source), m_header(header) {
        auto* images = source.images();
        m_showsPictures = !header && images && images->imageList();
    }

    void GetValueByRow(wxVariant& value, unsigned row, unsigned column) const override {
        const bool known = row < m_source->count();
        if (m_showsPictures) {
            value = known ? pictureText(shownRow(m_source->text(row)), picture(row)) : pictureText({}, {});
        } else if (!known) {
            value = wxString();
        } else {
            value = shownRow(m_header ? m_source->cellText(row, column) : m_source->text(row));
        }
    }

    bool SetValueByRow(const wxVariant&, unsigned, unsigned) override { return false; }

    bool showsPictures() const { return m_showsPictures; }

private:
    wxBitmap picture(unsigned row) const {
        auto* images = m_source->images();
        auto* list = images->imageList();
        const int index = m_source->imageIndex(row);
        if (index < 0 || index >= list->GetImageCount())
            return wxBitmap();
        wxBitmap bitmap = list->GetBitmap(index);
        bitmap.SetScaleFactor(images->scaleFactor());
        return bitmap;
    }

    ListSource* m_source;
    bool m_header;
    bool m_showsPictures = false;
};

class DataViewImpl final : public VirtualListImpl {
public:
    DataViewImpl(wxWindow* parent, ListSource& source, const VirtualListOptions& options,
                 VirtualListEvents events)
        : m_events(std::move(events)) {
        m_control = new RowViewCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    options.header ? 0 : wxDV_NO_HEADER, wxDefaultValidator, "dataviewCtrl");
        // The tree view's type-ahead opens a search window that takes letters meant for the view's
        // own shortcuts and moves the cursor behind the screen reader's back.
        gtk_tree_view_set_enable_search(GTK_TREE_VIEW(m_control->GtkGetTreeView()), FALSE);
        leaveWindowShortcutsToTheWindow(GTK_TREE_VIEW(m_control->GtkGetTreeView()));
        drawSelectionOnlyWithTheFocus(m_control->GtkGetTreeView());
        m_model = new RowModel(source, options.header);
        m_control->AssociateModel(m_model);
        if (!options.name.empty())
            sonvela::a11y::setAccessibleName(m_control, options.name.utf8_string());
        const wxString title = singleColumnTitle(options);
        if (!options.header || options.columns.empty()) {
            if (m_model->showsPictures()) {
                auto* images = source.images();
                int w = 0, h = 0;
                images->imageList()->GetSize(0, w, h);
                const wxSize picture(static_cast<int>(w / images->scaleFactor()),
                                     static_cast<int>(h / images->scaleFactor()));
                m_control->AppendColumn(new wxDataViewColumn(
                    title, new PictureTextRenderer(picture, m_control->FromDIP(8)), 0, -1, wxALIGN_NOT, 0));
                m_control->SetRowHeight(picture.GetHeight() + m_control->FromDIP(4));
            } else {
                m_control->AppendTextColumn(title, 0, wxDATAVIEW_CELL_INERT, -1, wxALIGN_NOT, 0);
            }
        } else {
            for (unsigned i = 0; i < options.columns.size(); ++i) {
                const auto& column = options.columns[i];
                m_control->AppendTextColumn(column.title, i, wxDATAVIEW_CELL_INERT,
                                            column.width < 0 ? -1 : m_control->FromDIP(column.width),
                                            wxALIGN_NOT, wxDATAVIEW_COL_RESIZABLE);
            }
        }
        useFixedRowHeights(options);
        bind();
    }

    ~DataViewImpl() override { m_model->DecRef(); }

    wxWindow* window() const override { return m_control; }
    int kind() const override { return kDataViewBackend; }
    void setCount(std::size_t n) override { m_model->Reset(static_cast<unsigned>(n)); }
    std::optional<std::size_t> selection() const override {
        const wxDataViewItem item = m_control->GetSelection();
        if (!item.IsOk())
            return std::nullopt;
        return m_model->GetRow(item);
    }
    void select(std::size_t row) override {
        const wxDataViewItem item = m_model->GetItem(static_cast<unsigned>(row));
        // Moving the cursor selects on GTK and would be reported as the user's choice.
        m_muted = true;
        m_control->Select(item);
        m_control->SetCurrentItem(item);
        // The tree view's cursor is the row a screen reader follows and the one Enter activates;
        // make sure it sits on the selected row even before the control was first drawn.
        GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(row), -1);
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(m_control->GtkGetTreeView()), path, nullptr, FALSE);
        gtk_tree_path_free(path);
        m_control->EnsureVisible(item);
        m_muted = false;
    }
    void refresh() override { m_control->Refresh(); }
    void rowChanged(std::size_t row) override { m_model->RowChanged(static_cast<unsigned>(row)); }
    // A reset would rebuild every row the tree view and its accessible hold, the focused one too.
    void rowsAppended(std::size_t n) override {
        if (n < m_model->GetCount()) {
            setCount(n);
            return;
        }
        while (m_model->GetCount() < n)
            m_model->RowAppended();
    }
    // GTK moves the cursor off a row that goes and selects its neighbour; neither is the member's choice.
    void rowInserted(std::size_t row, std::size_t) override {
        m_muted = true;
        m_model->RowInserted(static_cast<unsigned>(row));
        m_muted = false;
    }
    void rowRemoved(std::size_t row, std::size_t) override {
        m_muted = true;
        m_model->RowDeleted(static_cast<unsigned>(row));
        m_muted = false;
    }

private:
    // Without fixed row heights the tree view measures every row of the model once it is shown, which
    // reads the text of all rows; fixed heights keep the reads to the rows on screen. Fixed mode needs
    // every column at a fixed width, so columns of automatic width start at a default width and the
    // last column takes up the rest.
    void useFixedRowHeights(const VirtualListOptions& options) {
        auto* tree = GTK_TREE_VIEW(m_control->GtkGetTreeView());
        const int columns = static_cast<int>(gtk_tree_view_get_n_columns(tree));
        for (int i = 0; i < columns; ++i) {
            GtkTreeViewColumn* column = gtk_tree_view_get_column(tree, i);
            const bool declared = options.header && i < static_cast<int>(options.columns.size());
            const int width = declared && options.columns[i].width > 0 ? options.columns[i].width : 240;
            gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
            gtk_tree_view_column_set_fixed_width(column, m_control->FromDIP(width));
            gtk_tree_view_column_set_expand(column, i == columns - 1);
        }
        gtk_tree_view_set_fixed_height_mode(tree, TRUE);
    }

    void bind() {
        followHeldKeys();
        m_control->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent& event) {
            if (m_muted || !event.GetItem().IsOk() || !m_events.onSelect)
                return;
            m_events.onSelect(m_model->GetRow(event.GetItem()));
        });
        m_control->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& event) {
            if (event.GetItem().IsOk() && m_events.onActivate)
                m_events.onActivate(m_model->GetRow(event.GetItem()));
        });
        m_control->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, [this](wxDataViewEvent& event) {
            if (m_events.onContextMenu)
                openMenu(event.GetPosition() == wxDefaultPosition);
        });
        m_control->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
            // A held Enter acts once: its repeats, also those of an Enter that began in a window the
            // press closed, open no row.
            if ((event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) &&
                isHeldKeyRepeat(event))
                return;
            const int code = event.GetKeyCode();
            const bool ctrlEnter =
                event.GetModifiers() == wxMOD_CONTROL && (code == WXK_RETURN || code == WXK_NUMPAD_ENTER);
            // GTK raises no context-menu event for these keys on the tree view, so they are read here.
            if ((ctrlEnter || isContextMenuKey(event)) && m_events.onContextMenu) {
                openMenu(true);
                return;
            }
            if (!m_events.onKey || !m_events.onKey(event))
                event.Skip();
        });
    }

    void openMenu(bool fromKeys) {
        // The menu's choice may close the page and this list with it.
        wxWeakRef<RowViewCtrl> control(m_control);
        control->menuFromKeys = fromKeys;
        m_events.onContextMenu(selection());
        if (control)
            control->menuFromKeys = false;
    }

    RowViewCtrl* m_control = nullptr;
    RowModel* m_model = nullptr;
    VirtualListEvents m_events;
    bool m_muted = false;
};

} // namespace

std::unique_ptr<VirtualListImpl> makeDataViewImpl(wxWindow* parent, ListSource& source,
                                                  const VirtualListOptions& options,
                                                  VirtualListEvents events) {
    return std::make_unique<DataViewImpl>(parent, source, options, std::move(events));
}

} // namespace kit
