// Feeds arbitrary bytes to the picture readers as a downloaded or cached photo: the size its
// header declares, and the decode to a round-cropped square that the picture cache makes.
#include "kit/pictures/letter_avatar.h"
#include "kit/pictures/picture_size.h"

#include <wx/app.h>
#include <wx/log.h>

#include <cstdint>
#include <string>

// The letter avatars beside the photo decoder ask the kit's theme; the fuzzer never draws one, so
// the kit's menus stay out of the fuzz build.
namespace kit {
bool isHighContrast() {
    return false;
}
} // namespace kit

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    wxInitialize();
    wxLog::EnableLogging(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (const auto declared = sonvela::ui::declaredPictureSize(bytes))
        (void)sonvela::ui::pictureSizeAllowed(*declared);
    const auto photo = sonvela::ui::decodePhoto(bytes, 48);
    if (photo.size > 0 && (photo.rgb.size() != std::size_t(photo.size) * photo.size * 3 ||
                           photo.alpha.size() != std::size_t(photo.size) * photo.size))
        __builtin_trap();
    return 0;
}
