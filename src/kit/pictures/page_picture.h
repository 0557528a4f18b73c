#pragma once
// The large round picture of a profile or group page, fed by the picture cache and redrawn by itself
// when its photo arrives.

#include "core/signal.h"
#include "kit/pictures/avatar_ref.h"

#include <optional>
#include <string>

class wxStaticBitmap;
class wxWindow;

namespace sonvela::ui {

class Avatars;

class PagePicture {
public:
    /// Creates the hidden picture control under `parent` and listens to the cache.
    PagePicture(wxWindow* parent, Avatars& avatars);
    PagePicture(const PagePicture&) = delete;
    PagePicture& operator=(const PagePicture&) = delete;

    /// Shows the picture of `ref`; the control is only redrawn when its picture changed.
    void show(const AvatarRef& ref);
    wxStaticBitmap* window() const { return m_bitmap; }

private:
    void redraw();

    Avatars& m_avatars;
    wxStaticBitmap* m_bitmap = nullptr;
    std::optional<AvatarRef> m_ref;
    std::string m_lastKey;
    Connection m_changed;
};

} // namespace sonvela::ui
