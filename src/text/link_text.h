#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sonvela::format {

/// The web links of a text, in order of first appearance, without duplicates.
std::vector<std::string> extractLinks(std::string_view text);
/// "http://" or "https://" in any case at pos.
bool startsLink(std::string_view text, std::size_t pos);
/// ASCII or Unicode white space at pos, which ends a link.
bool isLinkBreak(std::string_view text, std::size_t pos);
/// The link with control bytes and double quotes percent-encoded.
std::string escapeLink(std::string_view link);
/// A file name (without extension) made from a title; the fallback when nothing usable is left.
std::string safeFileName(std::string_view title, std::string_view fallback);
/// Bytes no file name may hold on Windows.
bool isForbiddenFileChar(unsigned char byte);
/// "CON", "COM1" and the other device names Windows reserves.
bool isReservedDeviceName(std::string_view name);
/// The byte length of a UTF-8 character from its first byte.
std::size_t utf8Length(unsigned char firstByte);
/// ".mp3" from an audio address, or empty.
std::string extensionFromUrl(std::string_view address);

} // namespace sonvela::format
