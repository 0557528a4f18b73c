#pragma once
// Error reports: crash capture with sending at the next start, and users' problem reports sent at
// once. Envelopes go to the endpoint of the build's DSN through the program's own HTTP transport.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sonvela::http { class HttpTransport; }

namespace sonvela::report {

struct Settings {
    std::string dsn;
    std::string version;
    std::string environment;
    std::filesystem::path dataFolder;
    /// How envelopes travel; reports stay off without one.
    std::shared_ptr<http::HttpTransport> transport;
};

/// Starts reports once; a DSN that does not split, or a database folder that can't be made, leaves
/// them off for the run. Saved crash reports of earlier runs are queued for sending.
void startReports(const Settings& settings);
/// Lets queued envelopes go (waiting at most 2 s) and turns reports off.
void stopReports();
bool reportsEnabled();
/// Attaches the signed-in user to later reports, crash reports included.
void setReportUser(const std::string& id, const std::string& email);
void clearReportUser();

/// What a user sends from the problem-report form.
struct ProblemReport {
    std::string title;
    std::string area;
    std::string description;
    std::string log;
    std::string userId;
    std::string email;
    std::vector<std::pair<std::string, std::string>> extras;
};

/// Posts the report on this thread and waits up to `timeoutMs`; true only for a 2xx answer.
bool sendProblemReport(const ProblemReport& report, std::int64_t timeoutMs);

} // namespace sonvela::report
