#pragma once
// The container of every short sound ("sounds.pak"): magic, index offset, entry bytes, then a
// tab-separated index. Only the index is held in memory; entries are read from disk on request.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonvela::audio {

/// The 8 bytes every pack starts with.
inline constexpr std::string_view kSoundPackMagic = "SVSNDPK1";
/// The longest index text a pack may have.
inline constexpr uint32_t kSoundPackMaxIndex = 16u * 1024u * 1024u;

/// A read-only view of one sound pack; an unreadable or malformed file gives an empty pack.
class SoundPack {
public:
    /// Where one entry's bytes lie in the file.
    struct Entry {
        uint64_t offset = 0;
        uint32_t size = 0;
    };

    /// Loads the index; never throws for a missing or bad file.
    explicit SoundPack(std::filesystem::path path);

    /// The entry's bytes, or nothing when there is no such entry or it cannot be read in full.
    std::optional<std::vector<uint8_t>> read(std::string_view name) const;
    /// Every entry name that begins with the prefix, sorted byte-wise.
    std::vector<std::string> names(std::string_view prefix = {}) const;
    /// Number of entries in the index.
    size_t size() const { return m_index.size(); }

private:
    std::filesystem::path m_path;
    std::map<std::string, Entry, std::less<>> m_index;
};

/// Parses an index text into entries; malformed lines are skipped. Exposed for the fuzz target.
std::map<std::string, SoundPack::Entry, std::less<>> parseSoundPackIndex(std::string_view text);

/// Builds a complete pack at the target (via "<target>.partial", then renamed); false on a bad name
/// (empty, or holding TAB, LF or CR) or a write failure, leaving no partial file behind.
bool writeSoundPack(const std::filesystem::path& target,
                    const std::map<std::string, std::vector<uint8_t>>& entries);

/// The process-wide pack beside the executable, made on first use.
const SoundPack& soundPack();

} // namespace sonvela::audio
