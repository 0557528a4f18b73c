#pragma once
// The storage side of uploads: it keeps the bytes each upload sent (a whole file or numbered parts)
// and, once complete, the file as one and its length read by the program's own decoders, so what a
// member recorded is what they hear back, with its own length. Given a folder, every part and file
// is written there durably before the upload is answered, and read back from it in later runs.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace sonvela::fakeservice {

/// Reads the length of an audio file in memory with the client's decoders; nullopt when they can't.
/// `filename` names the format (".opus", ".ogg", else probed).
std::optional<double> audioSeconds(const std::string& bytes, const std::string& filename);

/// The whole seconds of the service data's upload `audioFileId`, when its length is known.
std::optional<std::int64_t> storedSeconds(const nlohmann::json& data, const std::string& audioFileId);

/// Where the service serves a stored upload back, on the address the request came by.
std::string storedAudioUrl(const std::string& host, const std::string& audioFileId);

class AudioStorage {
public:
    /// Keeps what comes from now on as files in `folder` ("<id>" and "<id>.part-<n>"), and finds
    /// the files earlier runs kept there.
    void keepIn(std::filesystem::path folder);

    /// Keeps one part ("whole" or its number) of an upload; a part sent again replaces the last one.
    void put(const std::string& audioFileId, const std::string& part, std::string bytes);
    /// Joins the parts in their order into the stored file, and reads its length; nullopt when
    /// the decoders can't read it.
    std::optional<double> complete(const std::string& audioFileId, const std::string& filename);
    /// The stored file, once complete.
    std::optional<std::string> file(const std::string& audioFileId) const;

private:
    std::optional<std::filesystem::path> keptPath(const std::string& audioFileId,
                                                  const std::string& part) const;

    mutable std::mutex m_mutex;
    std::filesystem::path m_folder;
    std::map<std::string, std::map<std::int64_t, std::string>> m_parts;
    std::map<std::string, std::string> m_files;
};

} // namespace sonvela::fakeservice
