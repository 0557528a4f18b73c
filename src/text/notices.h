#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sonvela::format {

/// One library of the licence notices file.
struct Notice {
    std::string name;
    std::string version;
    std::string licence;
    std::string text;
    bool operator==(const Notice&) const = default;
};

/// The whole licence notices file.
struct Notices {
    std::string intro;
    std::vector<Notice> entries;
};

/// The name of the notices file that lies beside the program.
inline constexpr const char* kNoticesFileName = "THIRD-PARTY-NOTICES.txt";

/// Reads the notices file; never fails, malformed entries are skipped.
Notices parseNotices(std::string_view text);
/// "name" or "name, version".
std::string noticeTitle(const Notice& notice);
/// The line starting at pos; pos moves past its line feed or to the end.
std::string_view nextLine(std::string_view text, std::size_t& pos);
/// The text without blanks, tabs and line feeds at both ends.
std::string_view trimView(std::string_view text);

} // namespace sonvela::format
