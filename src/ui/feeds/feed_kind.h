#pragma once
// The kinds of voxlet feed, what each needs and says, and the key of its stored display order.

#include <wx/string.h>

#include <array>
#include <cstdint>
#include <string>

namespace sonvela::ui {

/// The kind of a feed view; its value also picks the request of its pages.
enum class FeedKind : int {
    Following = 0,
    Popular = 1,
    Latest = 2,
    Bookmarks = 3,
    User = 4,
    Bubble = 5,
    Bubbles = 6
};

/// The kind names in value order, spelled like the enumerators.
inline constexpr std::array<const char*, 7> feedKindNames{"Following", "Popular", "Latest", "Bookmarks",
                                                          "User",      "Bubble",  "Bubbles"};

/// True for the kinds only a signed-in member can see; false for values outside the enum.
bool needsSignIn(FeedKind kind);
/// The kind's name as its stored display order is keyed ("Following", …); empty outside the enum.
std::string feedKindName(FeedKind kind);
/// "/Feeds/Reversed/" and the kind name: true shows that kind's feeds oldest first.
wxString reversedKey(FeedKind kind);
/// The status text of a feed with no voxlets.
std::string emptyFeedText(FeedKind kind);
/// The status text of a feed with voxlets: "1 voxlet", "50 voxlets, more available".
std::string feedCountText(std::size_t count, bool hasMore);
/// The spoken order after a flip: "Oldest first"/"Newest first", or the popularity wording for Popular.
std::string orderText(FeedKind kind, bool reversed);

} // namespace sonvela::ui
