/*
 * Reads and writes a single-file container of named byte blobs. The writer puts the blobs first
 * and the index last, then fills in the header's index offset once it is known. The constructor
 * follows that offset and keeps just the parsed index; each `read` opens the file anew and checks
 * the entry against its current size. A pack that fails to load has an empty index, so lookups
 * find nothing rather than report an error.
 */
#include "audio/sound_pack.h"

#include <spdlog/spdlog.h>

#include <charconv>
#include <fstream>
#include <limits>
#include <system_error>

namespace sonvela::audio {

namespace {

// Digits only, so signs, spaces and a trailing CR are refused. A value too large for T is refused
// as well: "4294967296" gives nothing for uint32_t.
template <typename T> std::optional<T> parseDigits(std::string_view field) {
    if (field.empty())
        return std::nullopt;
    for (char c : field)
        if (c < '0' || c > '9')
            return std::nullopt;
    T value{};
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (ec != std::errc{} || end != field.data() + field.size())
        return std::nullopt;
    return value;
}

// Starts from the last byte, the most significant: 01 02 gives 0x0201, or 513.
uint64_t readLe(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Overwrites bytes in place, so the caller must already have made room for them in `out`.
void putLe(std::string& out, size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[at + size_t(i)] = char((v >> (8 * i)) & 0xff);
}

std::filesystem::path executableFolder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without a readable link, the current folder stands in for the executable's.
    return ec ? std::filesystem::current_path(ec) : exe.parent_path();
}

} // namespace

std::map<std::string, SoundPack::Entry, std::less<>> parseSoundPackIndex(std::string_view text) {
    std::map<std::string, SoundPack::Entry, std::less<>> index;
    while (!text.empty()) {
        const size_t lf = text.find('\n');
        const std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
        if (line.empty())
            continue;
        const size_t tab1 = line.find('\t');
        if (tab1 == std::string_view::npos || tab1 + 1 == line.size())
            continue;
        const size_t tab2 = line.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos)
            continue;
        auto offset = parseDigits<uint64_t>(line.substr(tab1 + 1, tab2 - tab1 - 1));
        // Takes the rest of the line, so a third tab lands in this field and the whole line is
        // skipped.
        auto size = parseDigits<uint32_t>(line.substr(tab2 + 1));
        if (!offset || !size)
            continue;
        // When a name occurs twice, the later line wins.
        index.insert_or_assign(std::string(line.substr(0, tab1)), SoundPack::Entry{*offset, *size});
    }
    return index;
}

SoundPack::SoundPack(std::filesystem::path path) : m_path(std::move(path)) {
    std::ifstream in(m_path, std::ios::binary);
    unsigned char head[16];
    if (!in || !in.read(reinterpret_cast<char*>(head), sizeof head) ||
        std::string_view(reinterpret_cast<const char*>(head), 8) != kSoundPackMagic) {
        spdlog::warn("sounds: no sound pack at {}", m_path.string());
        return;
    }
    const uint64_t indexOffset = readLe(head + 8, 8);
    unsigned char lenBytes[4];
    // Offsets beyond what a stream position can hold are refused before seeking.
    bool ok = indexOffset <= uint64_t(std::numeric_limits<std::streamoff>::max()) &&
              in.seekg(std::streamoff(indexOffset)) && in.read(reinterpret_cast<char*>(lenBytes), 4);
    std::string text;
    if (ok) {
        const uint64_t length = readLe(lenBytes, 4);
        // Checked before the resize, so a corrupt length can't demand gigabytes.
        ok = length <= kSoundPackMaxIndex;
        if (ok) {
            text.resize(size_t(length));
            ok = length == 0 || in.read(text.data(), std::streamsize(length));
        }
    }
    if (!ok) {
        spdlog::warn("sounds: {} isn't this build's sound pack", m_path.string());
        return;
    }
    m_index = parseSoundPackIndex(text);
}

std::optional<std::vector<uint8_t>> SoundPack::read(std::string_view name) const {
    auto it = m_index.find(name);
    if (it == m_index.end())
        return std::nullopt;
    const Entry entry = it->second;
    std::ifstream in(m_path, std::ios::binary);
    if (!in || entry.offset > uint64_t(std::numeric_limits<std::streamoff>::max()))
        return std::nullopt;
    // The size is checked against the file before allocating, so a forged index cannot ask for 4 GB.
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    // Subtracting after the offset check can't wrap, as adding offset and size could. With end
    // 100, offset 90 and size 20, only 10 bytes remain and the entry is refused.
    if (end < 0 || entry.offset > uint64_t(end) || uint64_t(end) - entry.offset < entry.size)
        return std::nullopt;
    std::vector<uint8_t> bytes(entry.size);
    if (!in.seekg(std::streamoff(entry.offset)) ||
        (entry.size && !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(entry.size))))
        return std::nullopt;
    return bytes;
}

std::vector<std::string> SoundPack::names(std::string_view prefix) const {
    std::vector<std::string> out;
    // Names sharing a prefix are neighbours in the sorted map, so the walk stops at the first that
    // lacks it; an empty prefix takes them all.
    for (auto it = m_index.lower_bound(prefix); it != m_index.end() && it->first.starts_with(prefix); ++it)
        out.push_back(it->first);
    return out;
}

bool writeSoundPack(const std::filesystem::path& target,
                    const std::map<std::string, std::vector<uint8_t>>& entries) {
    std::string out(kSoundPackMagic);
    // Room for the index offset, which isn't known until every entry is in place.
    out.append(8, '\0');
    std::string index;
    for (const auto& [name, bytes] : entries) {
        // Tabs and line feeds delimit the index, so such a name would break its line apart when
        // parsed.
        if (name.empty() || name.find_first_of("\t\n\r") != std::string::npos)
            return false;
        if (bytes.size() > std::numeric_limits<uint32_t>::max())
            return false;
        // The offset must be taken before the bytes are appended. Entries of 3 and 2 bytes lie at
        // 16 and 19, and the index length follows at 21.
        index += name + '\t' + std::to_string(out.size()) + '\t' + std::to_string(bytes.size()) + '\n';
        out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    if (index.size() > kSoundPackMaxIndex)
        return false;
    const uint64_t indexOffset = out.size();
    out.append(4, '\0');
    putLe(out, out.size() - 4, index.size(), 4);
    out += index;
    putLe(out, 8, indexOffset, 8);

    auto partial = target;
    partial += ".partial";
    std::error_code ec;
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        if (file)
            file.write(out.data(), std::streamsize(out.size()));
        // Closing flushes what is still buffered, so a full disk shows in the check below, before
        // the target is replaced.
        if (file)
            file.close();
        if (!file) {
            std::filesystem::remove(partial, ec);
            return false;
        }
    }
    // Both names share a folder, so the rename swaps the pack in whole and readers never meet a
    // half-written one.
    std::filesystem::rename(partial, target, ec);
    if (ec) {
        std::filesystem::remove(partial, ec);
        return false;
    }
    return true;
}

const SoundPack& soundPack() {
    static const SoundPack pack(executableFolder() / "sounds.pak");
    return pack;
}

} // namespace sonvela::audio
