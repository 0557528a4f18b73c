/*
 * Asks Fontconfig which family it would draw for a name, and from that settles once on the serif
 * face for the process.
 */
#include "ui/games/table_serif_face.h"

#include <fontconfig/fontconfig.h>
#include <spdlog/spdlog.h>

#include <strings.h>

namespace sonvela::ui {
namespace {

constexpr const char* kDesignSerif = "Georgia";

} // namespace

std::string fontconfigMatch(const std::string& family) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return {};
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Both substitutions have to precede FcFontMatch: they bring in the configured aliases and
    // fill in the properties the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string found;
    FcChar8* name = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
        found = reinterpret_cast<const char*>(name);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
}

const std::string& serifFace() {
    // Runs once, so the log line appears at most once and a font installed later isn't noticed
    // until restart.
    static const std::string face = [] {
        // Fontconfig's own aliases class Georgia as a serif, so its match is the nearest stand-in.
        std::string chosen = fontconfigMatch(kDesignSerif);
        if (chosen.empty())
            chosen = fontconfigMatch("serif");
        if (chosen.empty())
            chosen = kDesignSerif;
        if (strcasecmp(chosen.c_str(), kDesignSerif) != 0)
            spdlog::info("games: {} isn't installed; court cards use {}", kDesignSerif, chosen);
        return chosen;
    }();
    return face;
}

} // namespace sonvela::ui
