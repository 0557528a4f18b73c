#pragma once
// The records that pass between the client's update operations, and the HTTP interface the
// update library leaves to the client.

#include "swapkeeper/result.h"
#include "swapkeeper/update_records.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

namespace swapkeeper {

using Error = UpdateError;

/// The end of one GET: the last status received (0 when none came) and, for status 0, why.
struct HttpResponse {
    std::int32_t status = 0;
    std::string error;
};

/// One blocking GET at a time, body handed to onChunk in order with each block's place in the
/// whole file; false from onChunk or a stop ends the transfer promptly. `from` > 0 asks for the
/// body from that byte on: a 206 answer's blocks start there, a server that ignores the range
/// sends the whole file from 0.
class HttpClient {
public:
    using OnChunk = std::function<bool(std::uint64_t offset, std::span<const std::uint8_t>)>;
    virtual ~HttpClient() = default;
    virtual HttpResponse get(const std::string& url, std::uint64_t from, const OnChunk& onChunk,
                             std::stop_token stop) = 0;
};

struct CheckResult {
    std::string version;
    std::optional<AvailableUpdate> update;
};

struct DownloadedUpdate {
    AvailableUpdate update;
    std::filesystem::path package;
};

struct PreparedUpdate {
    std::string id;
    std::string from;
    std::string to;
    bool elevated = false;
    friend bool operator==(const PreparedUpdate&, const PreparedUpdate&) = default;
};

struct UpdateOutcome {
    bool rolledBack = false;
    std::string from;
    std::string to;
    std::string reason;
    std::string detail;
    friend bool operator==(const UpdateOutcome&, const UpdateOutcome&) = default;
};

struct StartupResult {
    bool exitNow = false;
    bool relaunched = false;
    std::optional<UpdateOutcome> finished;
    std::optional<PreparedUpdate> ready;
    std::optional<Error> error;
};

using ProgressFunction = std::function<void(const Progress&)>;

} // namespace swapkeeper
