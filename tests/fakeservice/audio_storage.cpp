/*
 * Collects the parts of an upload, joins them into one file and measures its length by decoding
 * it. Parts wait in memory under the upload's id until complete() moves the joined bytes to the
 * finished files; with a folder set, both stages are also written to disk, where complete() and
 * file() look for what memory lacks. One mutex guards the folder and both maps.
 */
#include "fakeservice/audio_storage.h"

#include "audio/stream_decoder.h"
#include "fakeservice/service_folder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace sonvela::fakeservice {

namespace {

// Together with the process id this keeps scratch names apart between threads and between
// processes sharing the temporary folder.
std::atomic<int> g_nextScratch{1};

/// A scratch file that goes with its scope: the decoders read files, not memory.
class ScratchFile {
public:
    ScratchFile(const std::string& bytes, const std::string& extension)
        : m_path(std::filesystem::temp_directory_path() /
                 ("sonvela-storage-" + std::to_string(::getpid()) + "-" + std::to_string(g_nextScratch++) +
                  extension)) {
        std::ofstream out(m_path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        m_written = static_cast<bool>(out);
    }
    ~ScratchFile() {
        std::error_code ignored;
        // The overload with an error code doesn't throw, as a destructor mustn't.
        std::filesystem::remove(m_path, ignored);
    }
    // A copy would remove the file while the other object still uses it.
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    bool written() const { return m_written; }

private:
    std::filesystem::path m_path;
    bool m_written = false;
};

} // namespace

std::optional<double> audioSeconds(const std::string& bytes, const std::string& filename) {
    // Keeps the extension, since the decoder is chosen from the path alone. Declared before the
    // decoder, so the file goes only after the decoder is destroyed.
    const ScratchFile scratch(bytes, std::filesystem::path(filename).extension().string());
    if (!scratch.written())
        return std::nullopt;
    const std::string path = scratch.path().string();
    std::string error;
    auto decoder = audio::StreamDecoder::create(path);
    // A name that promises Ogg on something else: FFmpeg probes the content.
    if (!decoder || !decoder->open(path, error)) {
        decoder = audio::makeFfmpegDecoder();
        if (!decoder || !decoder->open(path, error))
            return std::nullopt;
    }
    // The rate divides the frame count below.
    if (decoder->sampleRate() == 0)
        return std::nullopt;
    if (decoder->duration() > 0)
        return decoder->duration();
    // Some containers don't say: count the frames.
    std::vector<float> chunk(4096 * std::max<std::uint32_t>(decoder->channels(), 1));
    std::uint64_t frames = 0;
    // A read takes up to 4096 frames, not samples, so channels don't matter to the sum: 96000
    // frames at 48000 Hz make 2 seconds.
    for (size_t got; (got = decoder->read(chunk.data(), 4096)) > 0;)
        frames += got;
    // A decoder that fails midway gives no length rather than one that is too short.
    if (decoder->failed() || frames == 0)
        return std::nullopt;
    return static_cast<double>(frames) / decoder->sampleRate();
}

std::optional<std::int64_t> storedSeconds(const nlohmann::json& data, const std::string& audioFileId) {
    const auto files = data.find("audio_files");
    if (files == data.end() || !files->is_object() || !files->contains(audioFileId))
        return std::nullopt;
    const auto& file = (*files)[audioFileId];
    // A missing length reads as null here, which isn't a number, so it is handled like one of the
    // wrong type.
    if (!file.is_object() || !file.value("duration_seconds", nlohmann::json()).is_number())
        return std::nullopt;
    // Whole seconds with the fraction dropped, as the client reads a length ("0:24" for 24.6 s): a
    // rounded length would read "0:25" in a list while the composer and the player say "0:24".
    const double seconds = file["duration_seconds"].get<double>();
    // 24.6 gives 24, and 0.4 gives 1, the least ever returned. NaN and huge values are sorted out
    // before the cast, which is undefined for numbers an integer can't hold.
    return std::max<std::int64_t>(
        1, std::isfinite(seconds) && seconds < 9e15 ? static_cast<std::int64_t>(std::floor(seconds)) : 1);
}

std::string storedAudioUrl(const std::string& host, const std::string& audioFileId) {
    return "http://" + host + "/dev/stored-audio/" + audioFileId;
}

void AudioStorage::keepIn(std::filesystem::path folder) {
    std::lock_guard lock(m_mutex);
    m_folder = std::move(folder);
}

// Takes no lock itself, because callers already hold m_mutex and locking it twice is not allowed.
std::optional<std::filesystem::path> AudioStorage::keptPath(const std::string& audioFileId,
                                                            const std::string& part) const {
    // Ids come from addresses: only the service's own shapes are names in the folder.
    if (m_folder.empty() || audioFileId.empty() ||
        audioFileId.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") !=
            std::string::npos)
        return std::nullopt;
    // Part "2" of "af-1" becomes "af-1.part-2". Ids can't contain a dot, so a finished file's name
    // is never mistaken for a part's.
    return m_folder / (part.empty() ? audioFileId : audioFileId + ".part-" + part);
}

void AudioStorage::put(const std::string& audioFileId, const std::string& part, std::string bytes) {
    // Any other part must start with a number, or stoll throws before anything is stored.
    const std::int64_t order = part == "whole" ? 0 : std::stoll(part);
    std::lock_guard lock(m_mutex);
    if (const auto path = keptPath(audioFileId, std::to_string(order))) {
        if (auto kept = writeDurably(*path, bytes); !kept)
            std::fprintf(stderr, "fakeservice: an upload's part is kept for this run only: %s\n",
                         kept.error().message.c_str());
    }
    // Comes after the disk write, which still needs the bytes; if that write fails, the part lives
    // on in memory.
    m_parts[audioFileId][order] = std::move(bytes);
}

std::optional<double> AudioStorage::complete(const std::string& audioFileId, const std::string& filename) {
    std::string whole;
    {
        std::lock_guard lock(m_mutex);
        // Creates an entry for an unknown id, which is erased again below when no part turns up on
        // disk either.
        auto& parts = m_parts[audioFileId];
        // Parts an earlier run received are on disk only.
        if (!m_folder.empty()) {
            std::error_code ec;
            const std::string prefix = audioFileId + ".part-";
            for (const auto& entry : std::filesystem::directory_iterator(m_folder, ec)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size() ||
                    name.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
                    continue;
                const std::int64_t order = std::stoll(name.substr(prefix.size()));
                // A part already in memory wins over the one on disk.
                if (parts.contains(order))
                    continue;
                std::ifstream in(entry.path(), std::ios::binary);
                parts[order] = std::string(std::istreambuf_iterator<char>(in), {});
            }
        }
        if (parts.empty()) {
            m_parts.erase(audioFileId);
            return std::nullopt;
        }
        // The map sorts by number, so part 10 follows part 9, where file names would put it before
        // part 2.
        for (const auto& [order, bytes] : parts)
            whole += bytes;
        if (const auto path = keptPath(audioFileId, {})) {
            if (auto kept = writeDurably(*path, whole); !kept)
                std::fprintf(stderr, "fakeservice: an upload is kept for this run only: %s\n",
                             kept.error().message.c_str());
            std::error_code ignored;
            for (const auto& [order, bytes] : parts)
                std::filesystem::remove(*keptPath(audioFileId, std::to_string(order)), ignored);
        }
        // Only now, since parts refers into the entry being erased.
        m_parts.erase(audioFileId);
    }
    // Decoding runs without the lock, so other uploads needn't wait for it. The file is stored
    // even when no length could be read.
    const auto seconds = audioSeconds(whole, filename);
    std::lock_guard lock(m_mutex);
    m_files[audioFileId] = std::move(whole);
    return seconds;
}

std::optional<std::string> AudioStorage::file(const std::string& audioFileId) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_files.find(audioFileId);
    // Returns a copy, which the caller can use after the lock is gone.
    if (found != m_files.end())
        return found->second;
    const auto path = keptPath(audioFileId, {});
    std::error_code ec;
    if (!path || !std::filesystem::is_regular_file(*path, ec))
        return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    // A file that can't be opened gives nothing instead of passing for an empty one.
    if (!in.good() && !in.eof())
        return std::nullopt;
    return bytes;
}

} // namespace sonvela::fakeservice
