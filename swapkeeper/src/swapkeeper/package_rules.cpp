#include "swapkeeper/package_rules.h"

#include "swapkeeper/text.h"

#include <array>
#include <deque>

namespace swapkeeper {
namespace {

UpdateError entryError(std::string_view name, std::string_view reason) {
    return fail(ErrorKind::unsafePackage,
                "package entry \"" + std::string(name) + "\" " + std::string(reason));
}

UpdateError linkError(std::string_view path, std::string_view reason) {
    return fail(ErrorKind::unsafePackage, "link \"" + std::string(path) + "\" " + std::string(reason));
}

std::string joinParts(const std::vector<std::string>& parts, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            out += '/';
        out += parts[i];
    }
    return out;
}

// The reason a link's target text is refused, or nothing.
std::optional<std::string> targetProblem(std::string_view target) {
    if (target.empty())
        return "has an empty target";
    if (target.size() > 1024)
        return "has a target longer than 1024 bytes";
    if (!isValidUtf8(target))
        return "has a target that is not UTF-8";
    if (target.front() == '/')
        return "points to an absolute path";
    if (target.find_first_of(std::string_view(":\\\0", 3)) != std::string_view::npos)
        return "has a target with ':', '\\' or NUL";
    return std::nullopt;
}

} // namespace

std::vector<std::string> splitPath(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find('/', start);
        parts.emplace_back(
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

bool isWindowsDeviceName(std::string_view part) {
    auto stem = asciiLower(part.substr(0, part.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    static constexpr std::array<std::string_view, 6> plain = {"con", "prn",    "aux",
                                                              "nul", "conin$", "conout$"};
    for (const auto name : plain)
        if (stem == name)
            return true;
    for (const std::string_view base : {"com", "lpt"}) {
        if (!stem.starts_with(base))
            continue;
        const std::string_view rest = std::string_view(stem).substr(3);
        if (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9')
            return true;
        if (rest == "\xC2\xB9" || rest == "\xC2\xB2" || rest == "\xC2\xB3")
            return true;
    }
    return false;
}

std::optional<std::string> checkEntryComponent(std::string_view part) {
    if (part.empty())
        return "has an empty path component";
    if (part == "." || part == "..")
        return "climbs with \"" + std::string(part) + "\"";
    for (const char ch : part) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x1F || c == 0x7F)
            return "contains a control character";
        if (c == ':')
            return "contains ':' (a drive letter or an alternate data stream)";
        if (c == '"' || c == '*' || c == '<' || c == '>' || c == '?' || c == '|')
            return "contains '" + std::string(1, ch) + "', which Windows forbids";
        if (c == '/' || c == '\\')
            return "contains a path separator";
    }
    if (part.back() == '.' || part.back() == ' ')
        return "has a component ending in '.' or a space, which Windows strips";
    if (utf16Length(part) > 255)
        return "has a component longer than 255 characters";
    if (isWindowsDeviceName(part))
        return "uses the Windows device name \"" + std::string(part) + "\"";
    return std::nullopt;
}

Result<EntryPath> checkEntryPath(std::string_view name) {
    if (name.empty())
        return entryError(name, "is empty");
    if (name.size() > 4096)
        return entryError(lenientUtf8(name.substr(0, 64)), "is longer than 4096 bytes");
    if (!isValidUtf8(name))
        return entryError(lenientUtf8(name), "is not valid UTF-8");
    std::string copy(name);
    for (auto& c : copy)
        if (c == '\\')
            c = '/';
    if (copy.front() == '/')
        return entryError(name, "is an absolute path");
    if (copy.find(':') != std::string::npos)
        return entryError(name, "contains ':' (a drive letter or an alternate data stream)");
    EntryPath entry;
    if (copy.back() == '/') {
        entry.folderName = true;
        copy.pop_back();
    }
    for (auto& part : splitPath(copy)) {
        if (const auto reason = checkEntryComponent(part))
            return entryError(name, *reason);
        entry.parts.push_back(std::move(part));
        if (entry.parts.size() > 128)
            return entryError(name, "is nested more than 128 levels deep");
    }
    if (asciiLower(entry.parts.front()) == ".swapkeeper")
        return entryError(name, "uses the reserved name .swapkeeper");
    return entry;
}

void LinkPlacement::addLink(const std::string& path, const std::string& target) {
    m_links[path] = target;
    m_folded[asciiLower(path)] = target;
}

void LinkPlacement::addPath(const std::string& path) {
    m_paths.push_back(path);
}

Result<Unit> LinkPlacement::check() const {
    const auto underLink = [&](const std::string& path) {
        const auto parts = splitPath(path);
        for (std::size_t n = 1; n < parts.size(); ++n)
            if (m_folded.contains(asciiLower(joinParts(parts, n))))
                return true;
        return false;
    };
    for (const auto& path : m_paths)
        if (underLink(path))
            return entryError(path, "lies under a symbolic link");
    for (const auto& [path, target] : m_links) {
        if (underLink(path))
            return linkError(path, "lies under another symbolic link");
        if (auto resolved = resolve(path, target); !resolved)
            return resolved;
    }
    return success();
}

Result<Unit> LinkPlacement::resolve(const std::string& path, const std::string& target) const {
    auto dir = splitPath(path);
    dir.pop_back();
    if (dir.empty())
        return linkError(path, "is not inside the bundle");
    if (const auto problem = targetProblem(target))
        return linkError(path, *problem);
    const auto first = splitPath(target);
    std::deque<std::string> pending(first.begin(), first.end());
    int hops = 0;
    while (!pending.empty()) {
        auto part = std::move(pending.front());
        pending.pop_front();
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (dir.size() < 2)
                return linkError(path, "points outside the bundle");
            dir.pop_back();
            continue;
        }
        if (const auto reason = checkEntryComponent(part))
            return linkError(path, "has a target that " + *reason);
        dir.push_back(part);
        const auto folded = m_folded.find(asciiLower(joinParts(dir, dir.size())));
        if (folded == m_folded.end())
            continue;
        if (++hops > 40)
            return linkError(path, "resolves through more than 40 links (a loop)");
        dir.pop_back();
        if (const auto problem = targetProblem(folded->second))
            return linkError(path, *problem);
        const auto next = splitPath(folded->second);
        pending.insert(pending.begin(), next.begin(), next.end());
    }
    return success();
}

} // namespace swapkeeper
