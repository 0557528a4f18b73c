#include "kit/notebook_pages.h"

#include <wx/notebook.h>

namespace kit {

void sizePagesWithNotebook(wxNotebook* notebook) {
    if (!notebook)
        return;
    notebook->Bind(wxEVT_SIZE, [notebook](wxSizeEvent& event) {
        event.Skip();
        if (event.GetEventObject() != notebook)
            return;
        // The tabs take a little of this; GTK's own placing then gives each page its exact size.
        const wxSize size = notebook->GetClientSize();
        for (std::size_t i = 0; i < notebook->GetPageCount(); ++i)
            if (auto* page = notebook->GetPage(i); page && page->GetSize() != size)
                page->SetSize(size);
    });
}

} // namespace kit
