#pragma once

#include "swapkeeper/crypto.h"
#include "swapkeeper/result.h"
#include "swapkeeper/update_records.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace swapkeeper {

/// swapkeeper.json in the install folder.
struct InstallDescription {
    std::string app;
    std::string version;
    std::vector<PublicKey> publicKeys;
    std::string executable;
    std::vector<std::string> platforms;
    std::vector<std::string> preserve;
    friend bool operator==(const InstallDescription&, const InstallDescription&) = default;
};

/// The request file of an administrator install.
struct ApplyRequest {
    std::string id;
    bool repair = false;
    AvailableUpdate update;
    std::filesystem::path package;
    std::filesystem::path install;
    std::filesystem::path userWorkspace;
    std::string executable;
    std::vector<std::string> relaunchArgs;
    std::string relaunchCwd;
    std::int64_t exitMs = 60000;
    std::int64_t confirmMs = 60000;
    friend bool operator==(const ApplyRequest&, const ApplyRequest&) = default;
};
using ElevationRequest = ApplyRequest;

/// Reads the members of one JSON object; only the first message stays.
class FieldReader {
public:
    FieldReader(const nlohmann::json& object, std::string context);

    std::string string(const char* key, bool required);
    std::uint64_t integer(const char* key, std::uint64_t fallback, std::uint64_t maximum);
    std::vector<std::string> strings(const char* key);
    /// Records a message of the caller's own.
    void note(std::string message);
    /// invalid-argument "<context>: <first message>" when one was recorded.
    Result<Unit> finish() const;

private:
    const nlohmann::json& m_object;
    std::string m_context;
    std::string m_message;
};

/// Non-empty "/"-separated components, none "." or "..", none holding ":", "\" or NUL.
bool isSafeRelativePath(std::string_view text);
/// Exactly 16 characters from 0-9 and a-f.
bool isAttemptId(std::string_view text);

Result<InstallDescription> readInstallDescription(std::string_view text);
std::string writeInstallDescription(const InstallDescription& description);
Result<ApplyRequest> readRequest(std::string_view text);
std::string writeRequest(const ApplyRequest& request);

} // namespace swapkeeper
