/*
 * Drives problem reports and crash reports from start to stop against a loopback HTTP server, then
 * checks the envelopes it received, the log lines and the files left on disk. The crash tests fork
 * a child that dies of SIGSEGV with reports on; the parent then reads the child's envelope or
 * starts reports on the same data folder to have it sent. Reporting is state of the whole process,
 * so each start is paired with a stop. Stopping also lets queued posts finish, which is why crash
 * reports are counted only after it.
 */
#include "api/http/curl_transport.h"
#include "report/crash_handler.h"
#include "report/reports.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>

namespace sonvela {

using ojson = nlohmann::ordered_json;

namespace {

// The server's threads add requests under the mutex. Tests index the vector directly, without the
// lock, only once the sending call has returned or reports have been stopped.
struct Received {
    std::mutex mutex;
    std::vector<httplib::Request> requests;
    std::size_t count() {
        std::lock_guard lock(mutex);
        return requests.size();
    }
};

/// The envelope's lines: header, item header, payload.
struct Parsed {
    ojson header, item, event;
};
// JSON escapes line breaks inside strings, so each part is one line even when a log has several.
// The declared length must equal the payload's bytes without its closing line break. A part that
// is absent makes ojson::parse throw, which fails the test.
Parsed parse(const std::string& body) {
    std::istringstream in(body);
    std::string a, b, c;
    std::getline(in, a);
    std::getline(in, b);
    std::getline(in, c);
    Parsed p{ojson::parse(a), ojson::parse(b), ojson::parse(c)};
    EXPECT_EQ(p.item["length"].get<std::size_t>(), c.size());
    return p;
}

class ReportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.server().Post(R"(/api/(\d+)/envelope/)",
                             [this](const httplib::Request& req, httplib::Response& res) {
                                 std::lock_guard lock(received.mutex);
                                 received.requests.push_back(req);
                                 // Read when the request is answered, so a test can change the
                                 // status between two sends.
                                 res.status = status;
                             });
        server.start();
    }
    // Runs after a failed assertion too, so reporting doesn't leak into the next test. Several
    // tests have already stopped it by then, so a second stop has to be accepted.
    void TearDown() override { report::stopReports(); }

    // Each call names the same data folder, so a later start finds what an earlier run left there.
    // The version and "local" come back in the expected release, client name and environment.
    report::Settings settings(const std::string& dsn) {
        return report::Settings{dsn, "0.4.10", "local", data.path(), std::make_shared<http::CurlTransport>()};
    }
    std::string dsn() { return "http://0123456789abcdef@127.0.0.1:" + std::to_string(server.port()) + "/3"; }
    // Nothing is expected to listen on port 1, so connecting fails and no answer comes.
    std::string unreachableDsn() { return "http://0123456789abcdef@127.0.0.1:1/3"; }

    test::TempDir data;
    test::LoopbackHttpServer server;
    Received received;
    int status = 200;
};

// Runs in the forked child. The user is set before the signal, since the crash envelope has to
// carry it.
void crashWithReportsOn(const report::Settings& settings) {
    report::startReports(settings);
    report::setReportUser("user-1", "");
    std::raise(SIGSEGV);
}

} // namespace

TEST_F(ReportsTest, ReportsStayOffWithoutAUsableDsn) {
    test::LogCapture log;
    report::startReports(settings(""));
    EXPECT_FALSE(report::reportsEnabled());
    EXPECT_TRUE(log.lines().empty());
    // There is a host and a project here but no "@", and so no key. Unlike the case above, this
    // one has to be said in the log.
    report::startReports(settings("https://no-at-sign/3"));
    EXPECT_FALSE(report::reportsEnabled());
    EXPECT_TRUE(log.contains("[warning] report: the DSN isn't one, so reports are off"));
    EXPECT_FALSE(report::sendProblemReport({}, 1000));
}

TEST_F(ReportsTest, ProblemReportArrivesAsAnEnvelopeWithItsFields) {
    test::LogCapture log;
    report::startReports(settings(dsn()));
    ASSERT_TRUE(report::reportsEnabled());
    report::ProblemReport pr{"Hangouts", "hangout", "No sound", "line one\nline two\n", "u-9", "", {}};
    // Two of these keys clash with the report's own fields. The expected text shows the outcome:
    // "description" takes the new words but keeps its place at the front, "devices" follows, and
    // "log" holds the report's own lines, not "replaced".
    pr.extras = {{"devices", "2 outputs"}, {"log", "replaced"}, {"description", "Better words"}};
    // Success isn't tied to 200: a 201 has to count as sent as well.
    status = 201;
    ASSERT_TRUE(report::sendProblemReport(pr, 5000));

    ASSERT_EQ(received.count(), 1u);
    const auto& req = received.requests[0];
    EXPECT_EQ(req.path, "/api/3/envelope/");
    EXPECT_EQ(req.get_header_value("Content-Type"), "application/x-sentry-envelope");
    EXPECT_EQ(req.get_header_value("X-Sentry-Auth"),
              "Sentry sentry_version=7, sentry_client=sonvela-desktop/0.4.10, sentry_key=0123456789abcdef");
    const auto env = parse(req.body);
    const auto& e = env.event;
    EXPECT_EQ(e["message"]["formatted"], "desktop: report (Hangouts)");
    EXPECT_EQ(e["level"], "info");
    EXPECT_EQ(e["logger"], "report");
    EXPECT_EQ(e["tags"], ojson({{"flow", "desktop_report"}, {"area", "hangout"}}));
    // Compared as text, because this also fixes the order of the keys.
    EXPECT_EQ(e["extra"].dump(),
              R"({"description":"Better words","devices":"2 outputs","log":"line one\nline two\n"})");
    EXPECT_EQ(e["fingerprint"][0], "desktop-report");
    EXPECT_EQ(e["user"], ojson({{"id", "u-9"}}));
    EXPECT_EQ(e["release"], "sonvela-desktop@0.4.10");
    EXPECT_EQ(e["environment"], "local");
    EXPECT_FALSE(e.contains("debug_meta"));
    EXPECT_EQ(env.header["event_id"], e["event_id"]);
    EXPECT_TRUE(log.contains("[info] report: sent "));

    // Sent again: a fresh fingerprint, and the attached user where the report has none.
    report::setReportUser("u-1", "a@b.c");
    ASSERT_TRUE(report::sendProblemReport({}, 5000));
    const auto second = parse(received.requests[1].body).event;
    EXPECT_EQ(second["message"]["formatted"], "desktop: report");
    EXPECT_EQ(second["tags"], ojson({{"flow", "desktop_report"}}));
    // Events with equal fingerprints are grouped as one issue, so the second element has to differ
    // for each report to stand alone.
    EXPECT_NE(second["fingerprint"][1], e["fingerprint"][1]);
    EXPECT_EQ(second["user"], ojson({{"id", "u-1"}, {"email", "a@b.c"}}));
}

TEST_F(ReportsTest, RefusedOrUnansweredProblemReportsAreFailures) {
    test::LogCapture log;
    report::startReports(settings(dsn()));
    status = 500;
    EXPECT_FALSE(report::sendProblemReport({}, 5000));
    EXPECT_TRUE(log.contains("[warning] report: GlitchTip answered 500"));
    report::stopReports();

    report::startReports(settings(unreachableDsn()));
    EXPECT_FALSE(report::sendProblemReport({}, 2000));
    EXPECT_TRUE(log.contains("[warning] report: GlitchTip didn't answer ("));
}

TEST_F(ReportsTest, ACrashIsSentAtTheNextStartAndKeptWhileTheServerIsUnreachable) {
    // The fast style forks the running process without starting the test program anew, so the
    // child writes into this fixture's data folder, where the parent looks afterwards.
    GTEST_FLAG_SET(death_test_style, "fast");
    server.stop(); // no thread of ours may run across the fork
    // Expecting death by the signal itself shows that the crash handling passes SIGSEGV on once it
    // has written the envelope.
    EXPECT_EXIT(crashWithReportsOn(settings(unreachableDsn())), ::testing::KilledBySignal(SIGSEGV), "");

    // Next start with the server out of reach: the saved report stays for a later start.
    report::startReports(settings(unreachableDsn()));
    report::stopReports();

    // The fixture's server was stopped before the fork, so a new one takes the post and records it
    // in the same place.
    test::LoopbackHttpServer second;
    second.server().Post(R"(/api/3/envelope/)", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(received.mutex);
        received.requests.push_back(req);
        res.status = 200;
    });
    second.start();
    test::LogCapture log;
    report::startReports(
        settings("http://0123456789abcdef@127.0.0.1:" + std::to_string(second.port()) + "/3"));
    report::stopReports(); // lets the outbox post what it queued
    ASSERT_EQ(received.count(), 1u);
    const auto e = parse(received.requests[0].body).event;
    EXPECT_EQ(e["level"], "fatal");
    EXPECT_EQ(e["exception"]["values"][0]["type"], "SIGSEGV");
    EXPECT_EQ(e["user"], ojson({{"id", "user-1"}}));
    // Without this an empty list would let the loop below pass with nothing checked.
    ASSERT_FALSE(e["debug_meta"]["images"].empty());
    for (const auto& image : e["debug_meta"]["images"])
        EXPECT_EQ(image["code_file"].get<std::string>().find('/'), std::string::npos);
    EXPECT_TRUE(log.contains("[info] report: sent one from the last run"));

    // Once answered it is gone: a third start sends nothing.
    report::startReports(
        settings("http://0123456789abcdef@127.0.0.1:" + std::to_string(second.port()) + "/3"));
    report::stopReports();
    EXPECT_EQ(received.count(), 1u);
}

// Crafted or broken reports left by earlier runs: none holds up the start, each is set aside and
// said once, and a good one beside them still goes.
TEST_F(ReportsTest, MalformedSavedReportsAreSetAsideAndAGoodOneIsStillSent) {
    const auto database = data.path() / "sentry";
    // Lays a file out as an earlier run would have left it: one folder for each run, with
    // crash.envelope inside.
    const auto save = [&](const std::string& run, const std::string& text) {
        std::filesystem::create_directories(database / run);
        std::ofstream(database / run / "crash.envelope", std::ios::binary) << text;
    };
    const std::string event = R"({"event_id":"0123","level":"fatal"})";
    save("run-good", "{\"event_id\":\"0123\"}\n{\"type\":\"event\",\"length\":" +
                         std::to_string(event.size()) + "}\n" + event + "\n");
    // Written back as scrubbed, a value nested this deep would overflow the stack.
    const std::string deepEvent =
        R"({"debug_meta":{"images":)" + std::string(100000, '[') + std::string(100000, ']') + "}}";
    // Only its size matters: 46 bytes, with 20 digits in the number. The length written below is
    // 2^64 - 1 - 46 - 1 = 18446744073709551568, again 20 digits, so that header has 46 bytes too.
    // If it starts at s, its payload starts at s + 47, and adding the length and 1 for the line
    // break wraps round to s. A reader that trusted the sum would meet the same header for ever.
    const std::string wrapHeader = "{\"type\":\"event\",\"length\":18446744073709551591}";
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"run-wraps", "{}\n{\"type\":\"event\",\"length\":" +
                          std::to_string(std::numeric_limits<std::uint64_t>::max() - wrapHeader.size() - 1) +
                          "}\n{}\n"},
        {"run-huge", "{}\n{\"type\":\"event\",\"length\":18446744073709551615}\n{}\n"},
        {"run-negative", "{}\n{\"type\":\"event\",\"length\":-1}\n{}\n"},
        {"run-past-end", "{}\n{\"type\":\"event\",\"length\":500}\n{}\n"},
        {"run-no-newline", "{}\n{\"type\":\"event\",\"length\":2}"},
        {"run-empty", ""},
        {"run-deep-header", "{}\n{\"type\":\"event\",\"x\":" + deepEvent + "}\n{}\n"},
        {"run-deep-event",
         "{}\n{\"type\":\"event\",\"length\":" + std::to_string(deepEvent.size()) + "}\n" + deepEvent + "\n"},
    };
    for (const auto& [run, text] : bad)
        save(run, text);

    {
        test::LogCapture log;
        report::startReports(settings(dsn()));
        report::stopReports();
        ASSERT_EQ(received.count(), 1u);
        EXPECT_EQ(parse(received.requests[0].body).event["event_id"], "0123");
        int setAside = 0;
        for (const auto& line : log.lines())
            setAside +=
                line.find("report: a saved crash report isn't readable; set aside as") != std::string::npos;
        // One line for each bad file, 8 in all, so none is passed over in silence or mentioned
        // twice.
        EXPECT_EQ(setAside, static_cast<int>(bad.size()));
        // Setting aside is a rename within the run's folder: the text is kept, but under a name
        // that the next start doesn't pick up.
        for (const auto& [run, text] : bad) {
            EXPECT_FALSE(std::filesystem::exists(database / run / "crash.envelope")) << run;
            EXPECT_TRUE(std::filesystem::exists(database / run / "crash.envelope.malformed")) << run;
        }
    }

    // The next start neither sends nor mentions them again.
    test::LogCapture log;
    report::startReports(settings(dsn()));
    report::stopReports();
    // Still the one from the first start, so the good report was removed once it had been
    // answered.
    EXPECT_EQ(received.count(), 1u);
    EXPECT_FALSE(log.contains("set aside"));
    EXPECT_TRUE(std::filesystem::exists(database / "run-wraps" / "crash.envelope.malformed"));
}

/// Every crash envelope under the database, in whichever run's folder it lies.
std::vector<std::filesystem::path> crashEnvelopesOnDisk(const std::filesystem::path& database) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    // With an error code, a folder that doesn't exist yet gives an empty walk instead of an
    // exception, as before the first crash. The extension of "crash.envelope.malformed" is
    // ".malformed", so files set aside aren't counted.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(database, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".envelope")
            found.push_back(entry.path());
    return found;
}

// A file that can't be opened reads as empty text, which parse() then fails on.
std::string readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Runs in the forked child. Each turn of the loop changes the attached user twice, 400 changes in
// all, before the optional last sign-in decides what the crash should carry.
void crashAfterSigningInAndOut(const report::Settings& settings, bool endSignedIn) {
    report::startReports(settings);
    for (int i = 0; i < 200; ++i) {
        report::setReportUser("user-" + std::to_string(i), "");
        report::clearReportUser();
    }
    if (endSignedIn)
        report::setReportUser("user-last", "last@example.org");
    std::raise(SIGSEGV);
}

TEST_F(ReportsTest, SigningInAndOutKeepsOnlyTheCurrentCrashEnvelopes) {
    GTEST_FLAG_SET(death_test_style, "fast");
    server.stop(); // no thread of ours may run across the fork
    const auto database = data.path() / "sentry";
    struct Case {
        bool endSignedIn;
        ojson user; ///< null: none attached
    };
    const Case cases[] = {
        {true, ojson({{"id", "user-last"}, {"email", "last@example.org"}})},
        {false, nullptr},
    };
    // Both cases use the same database, and the unreachable server keeps earlier envelopes from
    // being sent and removed. The expected total therefore grows with each crash: 1 after the
    // first case, 2 after the second.
    std::size_t runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endSignedIn ? "signed in at the crash" : "signed out at the crash");
        const auto before = crashEnvelopesOnDisk(database);
        EXPECT_EXIT(crashAfterSigningInAndOut(settings(unreachableDsn()), c.endSignedIn),
                    ::testing::KilledBySignal(SIGSEGV), "");
        ++runs;
        // Two hundred sign-ins and sign-outs leave one envelope for the crash, and only that.
        const auto after = crashEnvelopesOnDisk(database);
        ASSERT_EQ(after.size(), runs);
        // The envelope of this crash is the path that wasn't there before it; reading any other
        // would check the earlier case's user.
        std::vector<std::filesystem::path> added;
        for (const auto& file : after)
            if (std::find(before.begin(), before.end(), file) == before.end())
                added.push_back(file);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(added[0].filename(), "crash.envelope");
        const auto event = parse(readWhole(added[0])).event;
        EXPECT_EQ(event["exception"]["values"][0]["type"], "SIGSEGV");
        // Signed out means no "user" key at all, so neither an empty user nor the last one
        // cleared, "user-199", may remain.
        if (c.user.is_null())
            EXPECT_FALSE(event.contains("user")) << event["user"].dump();
        else
            EXPECT_EQ(event["user"], c.user);
    }
}

} // namespace sonvela
