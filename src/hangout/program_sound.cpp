/*
 * Turns the sound server's playback streams into a list of program names, and a program name back
 * into a process id. listSoundApps gathers the streams and pickSoundApps filters, orders and
 * merges them, with processExeName giving each name through /proc. The other way, findAppProcess
 * takes a fresh table of processes and findRootProcess searches it. Both directions compare names
 * with sameProgram, so they agree on what counts as one program.
 */
#include "hangout/program_sound.h"

#include "platform/audio/pulse_link.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace sonvela::hangout {
namespace {

// Given to the connect and to each query separately, not shared: the four limits in listSoundApps
// add up to 6 seconds.
constexpr auto kServerWait = std::chrono::milliseconds(1500);

// Unlike std::tolower this ignores the locale and leaves bytes above 0x7f alone, so UTF-8
// sequences stay whole.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::optional<uint32_t> parseId(const char* text) {
    // strtoul reads an empty string as 0 with nothing left over, so without this check it would
    // pass for id 0.
    if (!text || !*text)
        return std::nullopt;
    char* end = nullptr;
    // strtoul sets errno on overflow but doesn't clear it on success; an old value would reject a
    // good number.
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (errno || *end || v > 0xffffffffUL)
        return std::nullopt;
    return uint32_t(v);
}

/// The parent id from /proc/<pid>/stat: the field after the state, after the name's last ')'.
std::optional<uint32_t> parentOf(const std::filesystem::path& dir) {
    std::ifstream in(dir / "stat");
    std::string line;
    if (!std::getline(in, line))
        return std::nullopt;
    // The name may itself hold spaces and brackets, so the last ')' is the one that ends it: "12
    // (a) b) S 7" leaves " S 7", state S and parent 7.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    uint32_t parent = 0;
    if (!(rest >> state >> parent))
        return std::nullopt;
    return parent;
}

} // namespace

bool sameProgram(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

bool validUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t len = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            len = 2;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            len = 3;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > s.size())
            return false;
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xc0) != 0x80)
                return false;
            // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9. C0
            // AF gives 0x2F, which fits in one byte and is refused below as overlong.
            cp = (cp << 6) | (cc & 0x3f);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += len;
    }
    return true;
}

std::string processExeName(uint32_t processId) {
    if (processId == 0)
        return {};
    std::error_code ec;
    const auto target = std::filesystem::read_symlink("/proc/" + std::to_string(processId) + "/exe", ec);
    if (ec)
        return {};
    std::string name = target.filename().string();
    // A program whose file was replaced while it runs (an update) still counts under its name.
    constexpr std::string_view deleted = " (deleted)";
    // "player (deleted)" is cut from 16 to 6 characters. The strict comparison keeps a name that
    // is nothing but the suffix from becoming empty.
    if (name.size() > deleted.size() && name.ends_with(deleted))
        name.resize(name.size() - deleted.size());
    // Names that are not UTF-8 never reach the chooser, the stored list or the health check.
    if (!validUtf8(name))
        return {};
    return name;
}

ProcessTable readProcessTable() {
    ProcessTable table;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        // Entries that aren't numbers, such as "self", are no processes and are skipped.
        const auto id = parseId(it->path().filename().c_str());
        if (!id)
            continue;
        // A process can end between the listing and this read; it is left out and the walk goes
        // on.
        const auto parent = parentOf(it->path());
        if (!parent)
            continue;
        // A row with an empty name is still kept, because processTree needs its parent link to
        // reach the processes below it.
        table[*id] = {*parent, processExeName(*id)};
    }
    return table;
}

std::optional<uint32_t> findRootProcess(const ProcessTable& table, const std::string& exeName) {
    // Unreadable names are empty in the table, so an empty search would match them.
    if (exeName.empty())
        return std::nullopt;
    // The map runs in rising id order, so the first match is the lowest. With 100 "Player" under 1
    // and 120 "player" under 100, 120 is passed over for its parent and 100 is the answer. A
    // parent absent from the table also makes a root.
    for (const auto& [id, row] : table) {
        if (!sameProgram(row.second, exeName))
            continue;
        auto parent = table.find(row.first);
        if (parent == table.end() || !sameProgram(parent->second.second, exeName))
            return id;
    }
    return std::nullopt;
}

std::set<uint32_t> processTree(const ProcessTable& table, uint32_t root) {
    std::set<uint32_t> tree{root};
    // Walk until nothing new joins; a loop of reused ids ends because members are never added twice.
    bool grew = true;
    // One pass isn't enough, since a child can have a lower id than its parent. From root 50, with
    // 30 under 50 and 20 under 30, the first pass adds 30 and the second 20; a third finds nothing
    // and ends the walk.
    while (grew) {
        grew = false;
        for (const auto& [id, row] : table)
            if (!tree.count(id) && tree.count(row.first)) {
                tree.insert(id);
                grew = true;
            }
    }
    return tree;
}

std::optional<uint32_t> findAppProcess(const std::string& exeName) {
    return findRootProcess(readProcessTable(), exeName);
}

std::vector<std::string> pickSoundApps(const std::vector<SoundStream>& streams, uint32_t defaultSink,
                                       uint32_t ownProcess,
                                       const std::function<std::string(uint32_t)>& nameOf) {
    std::vector<std::pair<int, std::string>> candidates;
    for (const auto& s : streams) {
        if (s.sink != defaultSink || s.event || s.processId == 0 || s.processId == ownProcess)
            continue;
        auto name = nameOf ? nameOf(s.processId) : std::string();
        if (name.empty() || !validUtf8(name))
            continue;
        candidates.emplace_back(s.active ? 0 : 1, std::move(name));
    }
    // Stable, so streams of equal rank keep the server's order. Sorting before merging lets a
    // program with a playing and a corked stream rank as playing: corked "player", playing "Game",
    // playing "PLAYER" give "Game", "PLAYER".
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& [order, name] : candidates)
        if (std::none_of(out.begin(), out.end(), [&](const auto& n) { return sameProgram(n, name); }))
            out.push_back(std::move(name));
    return out;
}

bool canCaptureApps() {
    audio::PulseLink link("Sonvela");
    return link.connect(kServerWait) == audio::PulseLink::Connect::Ready;
}

std::vector<std::string> listSoundApps() {
    audio::PulseLink link("Sonvela");
    if (link.connect(kServerWait) != audio::PulseLink::Connect::Ready)
        return {};
    struct Gathered {
        std::string defaultSinkName;
        std::optional<uint32_t> defaultSink;
        std::vector<SoundStream> streams;
    } g;
    // The callbacks are plain C function pointers and can't capture, so results travel through the
    // user pointer to g.
    auto* ctx = link.context();
    if (!link.wait(pa_context_get_server_info(
                       ctx,
                       [](pa_context*, const pa_server_info* info, void* user) {
                           if (info && info->default_sink_name)
                               static_cast<Gathered*>(user)->defaultSinkName = info->default_sink_name;
                       },
                       &g),
                   kServerWait) ||
        g.defaultSinkName.empty())
        return {};
    // The server names its default sink, but streams refer to sinks by index, so the name is
    // looked up first.
    if (!link.wait(pa_context_get_sink_info_by_name(
                       ctx, g.defaultSinkName.c_str(),
                       [](pa_context*, const pa_sink_info* info, int eol, void* user) {
                           if (!eol && info)
                               static_cast<Gathered*>(user)->defaultSink = info->index;
                       },
                       &g),
                   kServerWait) ||
        !g.defaultSink)
        return {};
    if (!link.wait(
            pa_context_get_sink_input_info_list(
                ctx,
                [](pa_context*, const pa_sink_input_info* info, int eol, void* user) {
                    // The list ends with a call that carries no stream, only a nonzero eol.
                    if (eol || !info)
                        return;
                    SoundStream s;
                    s.sink = info->sink;
                    s.active = !info->corked;
                    const char* role = pa_proplist_gets(info->proplist, PA_PROP_MEDIA_ROLE);
                    s.event = role && std::string_view(role) == "event";
                    // A stream without a usable process id gets 0, which pickSoundApps drops.
                    s.processId =
                        parseId(pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID)).value_or(0);
                    static_cast<Gathered*>(user)->streams.push_back(s);
                },
                &g),
            kServerWait))
        return {};
    return pickSoundApps(g.streams, *g.defaultSink, uint32_t(getpid()), processExeName);
}

} // namespace sonvela::hangout
