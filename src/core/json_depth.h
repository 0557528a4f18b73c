#pragma once
// JSON from outside (realtime frames, API answers, game records, saved reports) is judged by its
// nesting before it is parsed: the parser itself copes with any depth, but copying, comparing or
// writing a value recurses once per level, and a value nested tens of thousands deep overflows the
// stack of whichever thread touches it next.

#include <cstddef>
#include <string_view>

namespace sonvela {

/// The deepest nesting of arrays and objects taken from outside: far beyond any record the service
/// sends, far short of what a thread's stack can recurse through.
inline constexpr std::size_t kJsonDepthLimit = 256;

/// Whether `text` nests arrays and objects no deeper than `limit`; brackets inside strings don't
/// count. Text that isn't JSON may pass: the parser refuses it.
bool jsonDepthWithin(std::string_view text, std::size_t limit = kJsonDepthLimit);

} // namespace sonvela
