#pragma once
// The longest texts the service takes where no box holds a limit of its own, and the sentence that
// refuses a longer one before it is sent.

#include <cstddef>
#include <string>
#include <string_view>

namespace sonvela::format {

/// The service's longest message and comment texts, counted in UTF-16 units.
inline constexpr std::size_t kMessageTextLimit = 5000;
inline constexpr std::size_t kCommentTextLimit = 2000;

/// "A message can be up to 5,000 characters. This one has 192,000." for a `text` over `limit`
/// (`what` is "message" or "comment"); empty when it fits.
std::string overLimitText(std::string_view what, std::size_t limit, const std::string& text);

/// The most characters a name shows: longer ones are the service's fault, and a label laid out with
/// a hundred thousand of them holds up the window.
inline constexpr std::size_t kShownNameLimit = 100;
/// The most characters a free text the member reads in a box (a bio) shows, for the same reason.
inline constexpr std::size_t kShownFreeTextLimit = 5000;

/// `text` cut to at most `limit` characters (code points, never inside one), ending in "…" when cut.
std::string shownText(std::string text, std::size_t limit);

/// 191800 as "191,800".
std::string groupedNumber(std::size_t value);

} // namespace sonvela::format
