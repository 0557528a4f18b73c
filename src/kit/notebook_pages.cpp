#include "kit/notebook_pages.h"

#include <gtk/gtk.h>
#include <wx/notebook.h>

#include <algorithm>

namespace kit {

void sizePagesWithNotebook(wxNotebook* notebook) {
    if (!notebook)
        return;
    notebook->Bind(wxEVT_SIZE, [notebook](wxSizeEvent& event) {
        event.Skip();
        if (event.GetEventObject() != notebook)
            return;
        // Less what the tabs take (the toolkit's estimate, clamped to what is there): a page asked
        // to be larger than its room would squeeze the tabs instead. GTK's own placing then gives
        // each page its exact size.
        const wxSize whole = notebook->GetClientSize();
        const wxSize tabs = notebook->CalcSizeFromPage(wxSize(0, 0));
        const wxSize size(std::max(0, whole.x - tabs.x), std::max(0, whole.y - tabs.y));
        for (std::size_t i = 0; i < notebook->GetPageCount(); ++i)
            if (auto* page = notebook->GetPage(i); page && page->GetSize() != size)
                page->SetSize(size);
    });
}

int widthForAllTabs(wxNotebook& notebook) {
    auto* book = GTK_NOTEBOOK(notebook.GetHandle());
    if (!book)
        return 0;
    // Unscrolled, the notebook's least width holds every tab; it scrolls again at once, so a
    // smaller window still reaches every tab.
    const gboolean scrollable = gtk_notebook_get_scrollable(book);
    gtk_notebook_set_scrollable(book, FALSE);
    gint least = 0;
    gint natural = 0;
    gtk_widget_get_preferred_width(GTK_WIDGET(book), &least, &natural);
    gtk_notebook_set_scrollable(book, scrollable);
    return std::max(least, natural);
}

} // namespace kit
