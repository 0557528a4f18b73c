/*
 * Holds the per-kind facts and wording of the feeds: who may see them, the preference key and the
 * status and order texts. The functions keep no state, and values outside the enum get a general
 * answer instead of failing.
 */
#include "ui/feeds/feed_kind.h"

#include "context/prefs.h"
#include "text/time_text.h"

namespace sonvela::ui {

namespace {
// Guards the lookup in feedKindNames: an int cast to FeedKind can hold any number, and a 7 or a -1
// would index outside the seven names.
bool isKnown(FeedKind kind) {
    const auto value = static_cast<int>(kind);
    return value >= 0 && value < static_cast<int>(feedKindNames.size());
}
} // namespace

bool needsSignIn(FeedKind kind) {
    return kind == FeedKind::Following || kind == FeedKind::Bookmarks || kind == FeedKind::Bubbles;
}

std::string feedKindName(FeedKind kind) {
    return isKnown(kind) ? feedKindNames[static_cast<std::size_t>(kind)] : "";
}

wxString reversedKey(FeedKind kind) {
    return wxString::FromUTF8(app::prefkeys::kFeedReversedPrefix + feedKindName(kind));
}

std::string emptyFeedText(FeedKind kind) {
    switch (kind) {
    case FeedKind::Bookmarks:
        return "No bookmarks yet";
    case FeedKind::Bubble:
        return "No voxlets here yet";
    case FeedKind::Bubbles:
        return "Nothing from your bubbles yet. Use Go, Bubbles to see yours or find one to join.";
    default:
        return "Nothing here yet";
    }
}

std::string feedCountText(std::size_t count, bool hasMore) {
    std::string text = format::countNoun(static_cast<std::int64_t>(count), "voxlet");
    if (hasMore)
        text += ", more available";
    return text;
}

std::string orderText(FeedKind kind, bool reversed) {
    if (kind == FeedKind::Popular)
        return reversed ? "Least popular first" : "Most popular first";
    return reversed ? "Oldest first" : "Newest first";
}

} // namespace sonvela::ui
