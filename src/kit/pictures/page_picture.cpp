/*
 * Keeps one static bitmap in step with the picture cache: show and the cache's changed signal both
 * end in redraw, which fetches a bitmap only when the picture key differs from the last one drawn.
 */
#include "kit/pictures/page_picture.h"

#include "kit/pictures/avatars.h"

#include <wx/statbmp.h>

namespace sonvela::ui {

PagePicture::PagePicture(wxWindow* parent, Avatars& avatars) : m_avatars(avatars) {
    m_bitmap = new wxStaticBitmap(parent, wxID_ANY, wxBitmapBundle(), wxDefaultPosition, wxDefaultSize, 0,
                                  "staticBitmap");
    m_bitmap->Hide();
    m_changed = m_avatars.changed.connect([this] {
        // The signal can fire before the first show, when there is no ref to dereference.
        if (m_ref)
            redraw();
    });
}

void PagePicture::show(const AvatarRef& ref) {
    if (!m_ref || !(*m_ref == ref)) {
        m_ref = ref;
        m_lastKey.clear();
    }
    redraw();
    m_bitmap->Show();
}

void PagePicture::redraw() {
    const std::string key = m_avatars.pictureKey(*m_ref);
    if (key == m_lastKey)
        return;
    m_lastKey = key;
    m_bitmap->SetBitmap(m_avatars.bitmapFor(*m_ref, m_bitmap->FromDIP(96)));
}

} // namespace sonvela::ui
