/*
 * Draws a picture and a text in one data view cell. pictureText packs both into a variant,
 * SetValue unpacks it into the GTK cell just before a row is measured or drawn, and the cell's
 * overrides paint the picture and leave the text to GTK's text renderer. One cell serves many
 * rows, so its picture and scale belong to the latest SetValue, while the room and gap stay fixed.
 */
#include "kit/picture_text_cell.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace kit {

namespace {

constexpr const char* kPictureTextType = "sonvela-picture-text";

class PictureTextData final : public wxVariantData {
public:
    PictureTextData(const wxString& text, const wxBitmap& picture) : text(text), picture(picture) {}
    bool Eq(wxVariantData& other) const override {
        auto* that = dynamic_cast<PictureTextData*>(&other);
        // IsSameAs compares shared bitmap data, not pixels, so two bitmaps built separately from
        // one image count as different.
        return that && that->text == text && that->picture.IsSameAs(picture);
    }
    wxString GetType() const override { return kPictureTextType; }
    wxVariantData* Clone() const override { return new PictureTextData(text, picture); }

    wxString text;
    wxBitmap picture;
};

// The GTK side: a text cell renderer that keeps room for a picture before its text.
struct PictureTextCell {
    // The parent has to stay the first member, as one pointer serves for both structs. GObject
    // zero-fills the rest, so the picture starts null and the scale 0.
    GtkCellRendererText parent;
    GdkPixbuf* picture; ///< the row being drawn's picture, one reference held; null for none
    double scale;       ///< the picture's pixels per pixel of the screen
    int width;          ///< the room kept for a picture, in pixels
    int height;
    int gap;
};

struct PictureTextCellClass {
    GtkCellRendererTextClass parent;
};

// The parent class, set by initClass. Overrides call through it, since the cell's own class would
// lead back to them.
GtkCellRendererClass* g_textClass = nullptr;

PictureTextCell* cellOf(GtkCellRenderer* renderer) {
    return reinterpret_cast<PictureTextCell*>(renderer);
}

int roomOf(GtkCellRenderer* renderer) {
    return cellOf(renderer)->width + cellOf(renderer)->gap;
}

void renderCell(GtkCellRenderer* renderer, cairo_t* cr, GtkWidget* widget, const GdkRectangle* background,
                const GdkRectangle* area, GtkCellRendererState flags) {
    PictureTextCell* cell = cellOf(renderer);
    if (cell->picture) {
        int xpad = 0, ypad = 0;
        gtk_cell_renderer_get_padding(renderer, &xpad, &ypad);
        const double scale = cell->scale > 0 ? cell->scale : 1.0;
        // A picture 96 pixels high at scale 2 takes 48 on screen; in an area 60 high it starts 6
        // down.
        const double height = gdk_pixbuf_get_height(cell->picture) / scale;
        cairo_save(cr);
        cairo_translate(cr, area->x + xpad, area->y + (area->height - height) / 2);
        cairo_scale(cr, 1 / scale, 1 / scale);
        gdk_cairo_set_source_pixbuf(cr, cell->picture, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    GdkRectangle text = *area;
    // The room is taken even with no picture, so texts line up from row to row: width 48 and gap 8
    // move the text 56 right.
    text.x += roomOf(renderer);
    text.width = std::max(0, text.width - roomOf(renderer));
    g_textClass->render(renderer, cr, widget, background, &text, flags);
}

void preferredWidth(GtkCellRenderer* renderer, GtkWidget* widget, gint* minimum, gint* natural) {
    g_textClass->get_preferred_width(renderer, widget, minimum, natural);
    if (minimum)
        *minimum += roomOf(renderer);
    if (natural)
        *natural += roomOf(renderer);
}

// Raises the height rather than adding to it: with picture height 48 and padding 2, a text of 20
// gets 52 and one of 60 stays 60. The text renderer's values must be filled in first.
void tallEnough(GtkCellRenderer* renderer, gint* minimum, gint* natural) {
    int xpad = 0, ypad = 0;
    gtk_cell_renderer_get_padding(renderer, &xpad, &ypad);
    const int height = cellOf(renderer)->height + 2 * ypad;
    if (minimum)
        *minimum = std::max(*minimum, height);
    if (natural)
        *natural = std::max(*natural, height);
}

void preferredHeight(GtkCellRenderer* renderer, GtkWidget* widget, gint* minimum, gint* natural) {
    g_textClass->get_preferred_height(renderer, widget, minimum, natural);
    tallEnough(renderer, minimum, natural);
}

void preferredHeightForWidth(GtkCellRenderer* renderer, GtkWidget* widget, gint width, gint* minimum,
                             gint* natural) {
    // The text is measured at the width it will be drawn in; the full width could count too few
    // lines.
    g_textClass->get_preferred_height_for_width(renderer, widget, std::max(0, width - roomOf(renderer)),
                                                minimum, natural);
    tallEnough(renderer, minimum, natural);
}

void finalizeCell(GObject* object) {
    auto* cell = reinterpret_cast<PictureTextCell*>(object);
    g_clear_object(&cell->picture);
    G_OBJECT_CLASS(g_textClass)->finalize(object);
}

void initClass(gpointer klass, gpointer) {
    // Runs when the class is first made, before any cell exists, so no override can run with
    // g_textClass null.
    g_textClass = GTK_CELL_RENDERER_CLASS(g_type_class_peek_parent(klass));
    auto* cellClass = GTK_CELL_RENDERER_CLASS(klass);
    cellClass->render = renderCell;
    cellClass->get_preferred_width = preferredWidth;
    cellClass->get_preferred_height = preferredHeight;
    cellClass->get_preferred_height_for_width = preferredHeightForWidth;
    G_OBJECT_CLASS(klass)->finalize = finalizeCell;
}

// A subclass of the text renderer keeps the text renderer's accessible kind: its cells read as text.
GType pictureTextCellType() {
    // The static registers the type once; GLib refuses a second type of the same name.
    static const GType type = [] {
        const GTypeInfo info = {sizeof(PictureTextCellClass), nullptr, nullptr, initClass, nullptr, nullptr,
                                sizeof(PictureTextCell),      0,       nullptr, nullptr};
        return g_type_register_static(GTK_TYPE_CELL_RENDERER_TEXT, "SonvelaPictureTextCell", &info,
                                      GTypeFlags(0));
    }();
    return type;
}

} // namespace

wxVariant pictureText(const wxString& text, const wxBitmap& picture) {
    return wxVariant(new PictureTextData(text, picture));
}

PictureTextRenderer::PictureTextRenderer(wxSize picture, int gap)
    : wxDataViewTextRenderer(kPictureTextType, wxDATAVIEW_CELL_INERT) {
    // The text renderer made its own GTK renderer, not yet owned by anything: ours takes its place
    // before any column packs it, and the settings the text renderer gave its own are given again.
    GtkCellRenderer* made = m_renderer;
    auto* cell = static_cast<PictureTextCell*>(g_object_new(pictureTextCellType(), nullptr));
    cell->width = picture.GetWidth();
    cell->height = picture.GetHeight();
    cell->gap = gap;
    m_renderer = GTK_CELL_RENDERER(cell);
    // Sinking turns the floating reference into a real one, so the unref destroys the replaced
    // renderer.
    g_object_ref_sink(made);
    g_object_unref(made);
    SetMode(wxDATAVIEW_CELL_INERT);
    SetAlignment(wxDVR_DEFAULT_ALIGNMENT);
}

bool PictureTextRenderer::SetValue(const wxVariant& value) {
    auto* data = dynamic_cast<PictureTextData*>(value.GetData());
    PictureTextCell* cell = cellOf(m_renderer);
    // The last row's picture must go first, or a row without one would show it.
    g_clear_object(&cell->picture);
    cell->scale = 1.0;
    if (data && data->picture.IsOk()) {
        // The bitmap keeps the pixel copy it makes, so a row drawn again costs nothing new.
        if (GdkPixbuf* pixbuf = data->picture.GetPixbuf()) {
            // The bitmap keeps its own reference; the cell takes another, dropped at the next
            // SetValue or in finalizeCell.
            cell->picture = GDK_PIXBUF(g_object_ref(pixbuf));
            cell->scale = data->picture.GetScaleFactor();
        }
    }
    if (data)
        return SetTextValue(data->text);
    // A plain string shows without a picture; another type shows as empty text.
    return SetTextValue(value.GetType() == "string" ? value.GetString() : wxString());
}

bool PictureTextRenderer::GetValue(wxVariant& value) const {
    wxString text;
    if (!GetTextValue(text))
        return false;
    // Only the text is read back from the cell; the returned picture is empty.
    value = pictureText(text, wxBitmap());
    return true;
}

bool PictureTextRenderer::IsCompatibleVariantType(const wxString& type) const {
    return type == kPictureTextType || type == "string";
}

} // namespace kit
