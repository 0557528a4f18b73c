/*
 * Builds report envelopes and brings them to the server by two paths. Crash texts are finished
 * ahead of time and handed to the crash handler; a file found in an earlier run's folder is
 * scrubbed at the next start and posted by the outbox thread. A problem report is built and posted
 * on the caller's thread, past the outbox. Both draw on g_state, guarded by g_mutex, while posting
 * works on copies outside that lock. Sending and user changes take effect only between a
 * successful startReports and stopReports.
 */
#include "report/reports.h"

#include "api/http/http_transport.h"
#include "report/crash_handler.h"
#include "report/dsn.h"
#include "report/envelope_text.h"
#include "report/outbox.h"

#include <openssl/rand.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

namespace sonvela::report {

using ojson = nlohmann::ordered_json;

namespace {

constexpr std::chrono::milliseconds kShutdownLimit{2000};
// Applies to each queued post, so a single slow one can outlast the 2000 ms that stopReports
// waits; the worker is then detached and its file stays until an answer comes.
constexpr std::int64_t kOutboxPostMs = 10000;
constexpr const char* kDist = "linux-x64";

// What one run of reporting needs, read and written with g_mutex held. stopReports replaces it
// whole, so the user and ids don't carry over to a later start.
struct State {
    bool started = false;
    DsnParts parts;
    std::string dsn;
    std::string client;
    std::string release;
    std::string environment;
    std::shared_ptr<http::HttpTransport> transport;
    std::filesystem::path database;
    ojson user; ///< null when none is attached
    // Shared by the crash texts of all signals, and kept when they are rebuilt for another user.
    std::string runEventId;
    // Read once in startReports and reused at each rebuild of the crash texts.
    ojson modules = ojson::array();
    std::unique_ptr<Outbox> outbox;
};

std::mutex g_mutex;
State g_state;

/// A version 4 UUID from the OS random source, as 36 characters.
std::string newUuid() {
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1)
        return "00000000-0000-0000-0000-000000000000";
    // Keeps the low four bits and puts version 4 above them, so 0xab becomes 0x4b. The next line
    // sets the top two bits to the variant 10, so 0xff becomes 0xbf.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    // 32 hex digits, four dashes and the closing zero.
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

// Drops the dashes, turning the 36 characters of newUuid into the 32 used as event_id.
std::string hexId(const std::string& uuid) {
    std::string id;
    for (char c : uuid)
        if (c != '-')
            id += c;
    return id;
}

// UTC, cut to whole seconds.
std::string isoNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

ojson makeUser(const std::string& id, const std::string& email) {
    ojson user = ojson::object();
    user["id"] = id;
    if (!email.empty())
        user["email"] = email;
    return user;
}

/// The loaded files of this process, as a crash report lists them.
ojson loadedModules() {
    ojson images = ojson::array();
    std::ifstream maps("/proc/self/maps");
    std::string line, last;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        // Keeps executable mappings backed by a path. Entries such as [heap] have no slash and
        // drop out, as do a library's read-only and data pieces.
        if (slash == std::string::npos || line.find(" r-xp ") == std::string::npos)
            continue;
        const auto path = line.substr(slash);
        // Compares with the last path taken only, which is enough for pieces of one file that
        // follow each other.
        if (path == last)
            continue;
        last = path;
        ojson image = ojson::object();
        image["type"] = "elf";
        // The line's range starts with the address: "7f10a000-7f10c000 r-xp ..." gives
        // "0x7f10a000".
        image["image_addr"] = "0x" + line.substr(0, line.find('-'));
        image["code_file"] = path;
        image["debug_file"] = path;
        images.push_back(std::move(image));
    }
    return images;
}

ojson envelopeHeader(const State& s, const std::string& eventId) {
    ojson header = ojson::object();
    header["event_id"] = eventId;
    header["dsn"] = s.dsn;
    header["sent_at"] = isoNow();
    return header;
}

/// What every event gets from the options: release, dist, environment and the attached user.
void completeEvent(const State& s, ojson& event) {
    event["release"] = s.release;
    event["dist"] = kDist;
    event["environment"] = s.environment;
    // A user already in the event wins over the attached one; sendProblemReport relies on this
    // when the form brings its own user id.
    if (!event.contains("user") && !s.user.is_null())
        event["user"] = s.user;
}

/// Prepares the envelope the crash handler writes for each signal; refreshed when the user changes.
void prepareCrashEnvelopes(const State& s) {
    // One finished text for each entry of kCrashSignals, at the same index. Building JSON
    // allocates memory, which a signal handler must not do, so it all happens here. Callers hold
    // g_mutex, as `s` is the shared state.
    std::string texts[std::size(kCrashSignals)];
    for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
        const int sig = kCrashSignals[i];
        ojson event = ojson::object();
        event["event_id"] = s.runEventId;
        event["platform"] = "native";
        event["level"] = "fatal";
        ojson exception = ojson::object();
        exception["type"] = signalName(sig);
        exception["value"] = signalDescription(sig);
        // Braced pairs of a string and a value become JSON objects; for signal 11 the "meta" part
        // reads {"signal":{"number":11}}.
        exception["mechanism"] = {
            {"type", "signalhandler"}, {"handled", false}, {"meta", {{"signal", {{"number", sig}}}}}};
        event["exception"] = {{"values", ojson::array({exception})}};
        event["debug_meta"] = {{"images", s.modules}};
        completeEvent(s, event);
        texts[i] = eventEnvelope(envelopeHeader(s, s.runEventId), event);
    }
    setCrashEnvelopes(texts);
}

// Gives the HTTP status, or 0 when the transport failed. The outbox depends on that 0 to keep a
// saved file for another start. Everything comes in as a parameter, so the worker thread can call
// this without g_mutex.
int postEnvelope(http::HttpTransport& transport, const DsnParts& parts, const std::string& client,
                 const std::string& body, std::int64_t timeoutMs, spdlog::logger& logger) {
    http::HttpRequest request;
    request.method = "POST";
    request.url = parts.endpoint;
    request.headers = {{"Content-Type", "application/x-sentry-envelope"},
                       {"X-Sentry-Auth", "Sentry sentry_version=7, sentry_client=" + client +
                                             ", sentry_key=" + parts.publicKey}};
    request.body = body;
    request.timeout = std::chrono::milliseconds(timeoutMs);
    auto response = transport.perform(request);
    if (!response.ok()) {
        logger.warn("report: GlitchTip didn't answer ({})",
                    response.error().details.empty() ? response.error().message : response.error().details);
        return 0;
    }
    const int status = response.value().status;
    if (status < 200 || status > 299)
        logger.warn("report: GlitchTip answered {}", status);
    return status;
}

// A saved report is at most a few hundred kilobytes; anything far larger is not one of ours.
constexpr std::uintmax_t kSavedEnvelopeLimit = 16 * 1024 * 1024;
constexpr const char* kSetAsideExtension = ".malformed";

/// The scrubbed text of a saved crash report; nothing when it is unreadable, too large or not an
/// envelope.
std::optional<std::string> readSavedEnvelope(const std::filesystem::path& file) {
    std::error_code ec;
    // Asked before reading, so an oversized file is never loaded into memory.
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > kSavedEnvelopeLimit)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The file may have changed since its size was taken, so the text itself is measured too.
    if (text.empty() || text.size() > kSavedEnvelopeLimit)
        return std::nullopt;
    return scrubEnvelopeIfWellFormed(text);
}

/// Renames a report that can't be sent, so no later start reads it again, and says so once.
void setAside(const std::filesystem::path& file) {
    auto aside = file;
    // Appends rather than replaces: crash.envelope becomes crash.envelope.malformed, whose
    // extension is then ".malformed", which queueEarlierRuns passes over.
    aside += kSetAsideExtension;
    std::error_code ec;
    std::filesystem::rename(file, aside, ec);
    // When renaming fails, deleting is the other way to keep later starts from reading it again.
    if (ec)
        std::filesystem::remove(file, ec);
    spdlog::warn("report: a saved crash report isn't readable; set aside as {}",
                 (file.parent_path().filename() / aside.filename()).string());
}

/// Queues the crash reports that earlier runs left behind and tidies their folders.
void queueEarlierRuns(State& s, const std::filesystem::path& currentRun) {
    std::error_code ec;
    for (const auto& run : std::filesystem::directory_iterator(s.database, ec)) {
        // The current run's folder is still empty, so without this check it would be removed below
        // and the crash handler would have nowhere to write.
        if (!run.is_directory() || run.path() == currentRun)
            continue;
        // Whether the folder holds a report, queued or set aside. A folder with one queued
        // envelope stays for now because the worker still needs the file; once that is posted and
        // deleted, a later start finds nothing to keep and removes the folder.
        bool kept = false;
        std::vector<std::filesystem::path> envelopes; // listed first: setting one aside renames it
        for (const auto& file : std::filesystem::directory_iterator(run.path(), ec)) {
            if (file.path().extension() == kSetAsideExtension)
                kept = true; // left for whoever looks into it
            else if (file.path().extension() == ".envelope")
                envelopes.push_back(file.path());
        }
        for (const auto& file : envelopes) {
            kept = true;
            if (auto body = readSavedEnvelope(file))
                s.outbox->enqueue({std::move(*body), file});
            else
                setAside(file);
        }
        if (!kept)
            std::filesystem::remove_all(run.path(), ec);
    }
}

} // namespace

void startReports(const Settings& settings) {
    std::lock_guard lock(g_mutex);
    State& s = g_state;
    // Set only at the very end, so a start that gave up on the way can be tried again.
    if (s.started)
        return;
    auto parts = envelopeEndpoint(settings.dsn);
    if (!parts) {
        if (!settings.dsn.empty())
            spdlog::warn("report: the DSN isn't one, so reports are off");
        return;
    }
    s.database = settings.dataFolder / "sentry";
    const auto run = s.database / ("run-" + newUuid());
    std::error_code ec;
    std::filesystem::create_directories(run, ec);
    if (ec || !settings.transport) {
        spdlog::warn("report: sentry-native didn't start");
        return;
    }
    // Leaves access to the owner alone, as saved reports can hold a user's id and email. The
    // result isn't checked, and reports start either way.
    std::filesystem::permissions(s.database, std::filesystem::perms::owner_all, ec);

    s.parts = *parts;
    s.dsn = settings.dsn;
    s.client = "sonvela-desktop/" + settings.version;
    s.release = "sonvela-desktop@" + settings.version;
    s.environment = settings.environment;
    s.transport = settings.transport;
    s.runEventId = hexId(newUuid());
    s.modules = loadedModules();
    // The lambda holds its own copies and a share of the transport, because a detached worker may
    // go on posting after g_state has been reset.
    s.outbox = std::make_unique<Outbox>([transport = s.transport, parts = s.parts, client = s.client,
                                         logger = spdlog::default_logger()](const std::string& body) {
        return postEnvelope(*transport, parts, client, body, kOutboxPostMs, *logger);
    });

    // The handler needs its texts before it is installed, and the outbox must exist before earlier
    // runs are queued.
    prepareCrashEnvelopes(s);
    installCrashHandler(run / "crash.envelope");
    queueEarlierRuns(s, run);
    s.started = true;
}

void stopReports() {
    // Lives outside the locked block so that the wait at the end runs without g_mutex; otherwise
    // every other call here could block for up to two seconds.
    std::unique_ptr<Outbox> outbox;
    {
        std::lock_guard lock(g_mutex);
        if (!g_state.started)
            return;
        uninstallCrashHandler();
        g_state.started = false;
        outbox = std::move(g_state.outbox);
        // This run did not crash: its folder holds nothing to send.
        std::error_code ec;
        // Folders that still hold envelopes or set-aside files aren't empty and stay for the next
        // start.
        for (const auto& run : std::filesystem::directory_iterator(g_state.database, ec))
            if (run.is_directory() && std::filesystem::is_empty(run.path(), ec))
                std::filesystem::remove(run.path(), ec);
        g_state = State{};
    }
    outbox->stop(kShutdownLimit);
}

bool reportsEnabled() {
    std::lock_guard lock(g_mutex);
    return g_state.started;
}

void setReportUser(const std::string& id, const std::string& email) {
    std::lock_guard lock(g_mutex);
    if (!g_state.started)
        return;
    g_state.user = makeUser(id, email);
    // The crash texts have the user baked in, so a change reaches crash reports only through this
    // rebuild.
    prepareCrashEnvelopes(g_state);
}

void clearReportUser() {
    std::lock_guard lock(g_mutex);
    if (!g_state.started)
        return;
    // A null user makes completeEvent leave the "user" key out.
    g_state.user = nullptr;
    prepareCrashEnvelopes(g_state);
}

// Gathers text and connection data under the lock, then posts after releasing it, so a slow server
// holds up this caller but not the other functions.
bool sendProblemReport(const ProblemReport& report, std::int64_t timeoutMs) {
    std::string text;
    std::shared_ptr<http::HttpTransport> transport;
    DsnParts parts;
    std::string client;
    const std::string uuid = newUuid();
    {
        std::lock_guard lock(g_mutex);
        const State& s = g_state;
        if (!s.started)
            return false;
        ojson event = ojson::object();
        event["event_id"] = hexId(uuid);
        event["timestamp"] = isoNow();
        event["platform"] = "native";
        event["level"] = "info";
        event["logger"] = "report";
        // The title "No sound" gives "desktop: report (No sound)"; an empty title leaves the
        // brackets out.
        event["message"] = {{"formatted", report.title.empty() ? std::string("desktop: report")
                                                               : "desktop: report (" + report.title + ")"}};
        // The fresh UUID makes each fingerprint unique, so the server doesn't group separate
        // users' reports into one issue.
        event["fingerprint"] = ojson::array({"desktop-report", newUuid()});
        ojson tags = ojson::object();
        tags["flow"] = "desktop_report";
        if (!report.area.empty())
            tags["area"] = report.area;
        event["tags"] = std::move(tags);
        ojson extra = ojson::object();
        extra["description"] = report.description;
        for (const auto& [name, value] : report.extras)
            extra[name] = value;
        // Written after the extras, so an extra that is also named "log" is replaced by the real
        // log.
        extra["log"] = report.log;
        event["extra"] = std::move(extra);
        if (!report.userId.empty())
            event["user"] = makeUser(report.userId, report.email);
        completeEvent(s, event);
        event.erase("debug_meta"); // only crash reports list the loaded modules
        text = scrubEnvelope(eventEnvelope(envelopeHeader(s, hexId(uuid)), event));
        transport = s.transport;
        parts = s.parts;
        client = s.client;
    }
    const int status = postEnvelope(*transport, parts, client, text, timeoutMs, *spdlog::default_logger());
    if (status < 200 || status > 299)
        return false;
    // Logs the dashed form of the id that went out without dashes as event_id.
    spdlog::info("report: sent {}", uuid);
    return true;
}

} // namespace sonvela::report
