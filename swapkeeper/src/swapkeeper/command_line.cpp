#include "swapkeeper/command_line.h"

#include "swapkeeper/text.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <unistd.h>

extern char** environ;

namespace swapkeeper {

std::string quoteArgument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(argument);
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            out.append(backslashes * 2 + 1, '\\');
        else
            out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string buildCommandLine(const std::filesystem::path& program,
                             const std::vector<std::string>& arguments) {
    std::string line = "\"" + lenientUtf8(plainPath(program).native()) + "\"";
    for (const auto& argument : arguments)
        line += " " + quoteArgument(lenientUtf8(argument));
    return line;
}

std::string_view variableName(std::string_view entry) {
    if (entry.size() < 2)
        return entry;
    const auto at = entry.find('=', 1);
    return at == std::string_view::npos ? entry : entry.substr(0, at);
}

std::vector<std::string> environmentBlock(const EnvironmentOverrides& overrides) {
    std::vector<std::string> items;
    for (char** entry = environ; entry && *entry; ++entry)
        items.emplace_back(*entry);
    for (const auto& override : overrides) {
        const auto& name = override.first;
        // Names are case-sensitive here, unlike on the desktop system the format comes from.
        std::erase_if(items, [&](const std::string& item) { return variableName(item) == name; });
        items.push_back(name + "=" + override.second);
    }
    std::stable_sort(items.begin(), items.end(), [](const std::string& a, const std::string& b) {
        return variableName(a) < variableName(b);
    });
    return items;
}

std::uint64_t processStartTime(std::uint32_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold blanks and parentheses; the fields after the last ")" are fixed.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // Field 3 (state) is the first after the name; the start time is field 22.
    for (int index = 3; index <= 22; ++index) {
        if (!(fields >> field))
            return 0;
    }
    std::uint64_t ticks = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), ticks);
    return error == std::errc() && end == field.data() + field.size() ? ticks : 0;
}

ProcessIdentity currentProcessIdentity() {
    const auto pid = static_cast<std::uint32_t>(::getpid());
    return ProcessIdentity{pid, processStartTime(pid)};
}

std::filesystem::path modulePath() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

std::uint32_t clampTimeout(std::int64_t milliseconds) {
    if (milliseconds < 0)
        return 0;
    constexpr std::int64_t kLongest = 4294967294LL;
    return static_cast<std::uint32_t>(std::min(milliseconds, kLongest));
}

} // namespace swapkeeper
