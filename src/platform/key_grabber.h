#pragma once
// System-wide key combinations: passive grabs on the desktop's root window, so a combination reaches
// the program while another program is in front. The X11 implementation keeps its own connection to
// the display and reads it on its own thread.

#include <cstdint>
#include <functional>
#include <memory>

namespace sonvela::platform {

/// Modifier bits of a grab; the same values as the toolkit's modifier flags.
inline constexpr int kGrabAlt = 1;
inline constexpr int kGrabCtrl = 2;
inline constexpr int kGrabShift = 4;
inline constexpr int kGrabSuper = 8;

/// Holds grabbed combinations, each under a caller's id.
class KeyGrabber {
public:
    /// Called with the id of a pressed combination, on the grabber's reader thread.
    using Pressed = std::function<void(int id)>;

    virtual ~KeyGrabber() = default;
    /// Grabs modifiers (kGrab* bits) with the X keysym under the id, replacing what the id held; false
    /// when the key has no code on this keyboard or the combination is held already (by another
    /// program, or under another id of this grabber).
    virtual bool grab(int id, int modifiers, std::uint32_t keysym) = 0;
    /// Releases the id's combination; nothing when the id holds none.
    virtual void release(int id) = 0;
};

/// A grabber on the named X display (null: $DISPLAY), or none when no X display answers. `pressed`
/// runs on the grabber's own thread, which the grabber joins when it is destroyed.
std::unique_ptr<KeyGrabber> openX11KeyGrabber(KeyGrabber::Pressed pressed, const char* displayName = nullptr);

/// Whether an X display answers at $DISPLAY; asked once per process.
bool x11DisplayAvailable();

} // namespace sonvela::platform
