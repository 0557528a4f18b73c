/*
 * Runs the service program as a process of its own on a temporary data folder, stops, doubles or
 * kills it there, and checks over HTTP what the folder still holds. KeptRun starts a program and
 * learns its ports; its request methods and the free helpers turn an answer into a plain value,
 * with null, -1 or an empty string for failure. The tests carry ids and tokens from one run into
 * the next. A later run has to begin after the earlier one has ended, since a folder takes one
 * service at a time.
 */
#include "fakeservice/program_runner.h"
#include "fakeservice/service_fixture.h"
#include "fakeservice/service_folder.h"
#include "fakeservice/sqlite_database.h"
#include "fakeservice/state_tables.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace sonvela::fakeservice {
namespace {

using fixture::Program;
using fixture::readAll;
using fixture::waitForPortsFile;
using json = nlohmann::json;

constexpr const char* kVoxlet = "vx-canal-dawn";

/// The program on a data folder, with its ports.
struct KeptRun {
    std::unique_ptr<Program> program;
    // Both ports stay 0 when no ports file turns up, which is what ready() tests; check it before
    // any request.
    int api = 0;
    int auth = 0;

    KeptRun(const std::filesystem::path& folder, const std::filesystem::path& log,
            std::vector<std::string> extra = {}) {
        const auto portsFile = folder.parent_path() / "ports.json";
        // Runs of one test share this path. A file left by the run before would be read at once
        // and give ports that nobody listens on any more.
        std::filesystem::remove(portsFile);
        std::vector<std::string> args{
            "--seed",       fixture::sampleSeedPath(), "--data-dir", folder.string(),
            "--ports-file", portsFile.string(),        "--no-media"};
        args.insert(args.end(), extra.begin(), extra.end());
        program = std::make_unique<Program>(args, log.string());
        const auto ports = waitForPortsFile(portsFile);
        if (ports) {
            api = (*ports)["api"];
            auth = (*ports)["auth"];
        }
    }
    bool ready() const { return api > 0; }

    json signIn() const {
        httplib::Client client("127.0.0.1", auth);
        const auto res =
            client.Post("/auth/v1/verify",
                        json{{"type", "email"}, {"email", "river@sonvela.test"}, {"token", "246810"}}.dump(),
                        "application/json");
        // A failed sign-in gives a null value, so callers check is_object() before they read the
        // tokens.
        return res && res->status == 200 ? json::parse(res->body) : json();
    }
    int userStatus(const std::string& token) const {
        httplib::Client client("127.0.0.1", auth);
        const auto res = client.Get("/auth/v1/user", {{"Authorization", "Bearer " + token}});
        // -1 stands for no answer at all, which no HTTP status can equal.
        return res ? res->status : -1;
    }
    int refreshStatus(const std::string& refreshToken) const {
        httplib::Client client("127.0.0.1", auth);
        const auto res = client.Post("/auth/v1/token?grant_type=refresh_token",
                                     json{{"refresh_token", refreshToken}}.dump(), "application/json");
        return res ? res->status : -1;
    }
    /// The comment's text as the service reads it back, empty when it has none.
    std::string commentText(const std::string& id) const {
        httplib::Client client("127.0.0.1", api);
        const auto res = client.Get("/comments/" + id);
        if (!res || res->status != 200)
            return {};
        // Parses without exceptions: a body that isn't JSON comes back as a discarded value, which
        // is no object, and reads as no text.
        const auto body = json::parse(res->body, nullptr, false);
        return body.is_object() ? body["data"]["content"].value("text", "") : std::string();
    }
    int stop() {
        program->terminate();
        return program->waitForExit();
    }
};

/// Who the open hangouts list counts on the Book club's stage.
int bookClubStage(int api, const std::string& token) {
    httplib::Client client("127.0.0.1", api);
    const auto res = client.Get("/hangouts?status=open", {{"Authorization", "Bearer " + token}});
    // -1 covers a failed request and, further down, a list without the hangout, so that 0 can only
    // come from the service's own count.
    if (!res || res->status != 200)
        return -1;
    const auto body = json::parse(res->body);
    for (const auto& h : body["data"]["hangouts"])
        if (h["id"] == "hg-book-club")
            return h["occupancy"]["on_stage"];
    return -1;
}

/// Posts a text comment on the seeded voxlet: its id once answered, empty when not.
std::string postComment(httplib::Client& client, const std::string& token, const std::string& text) {
    const auto res =
        client.Post("/voxlets/" + std::string(kVoxlet) + "/comments", {{"Authorization", "Bearer " + token}},
                    json{{"text_content", text}}.dump(), "application/json");
    // A lost answer gives an empty id too. Empty therefore means "not confirmed", not "nothing was
    // saved".
    if (!res || res->status != 201)
        return {};
    const auto body = json::parse(res->body, nullptr, false);
    return body.is_object() ? body["data"].value("public_id", "") : std::string();
}

TEST(KeptProgram, ASecondRunFindsWhatTheFirstMadeAndFreshStartsFromTheSeed) {
    test::TempDir dir;
    const auto folder = dir.path() / "sonvela-local";
    // Declared outside the blocks because the later runs are tested with the first run's tokens
    // and comment id.
    json session;
    std::string comment;
    {
        KeptRun first(folder, dir.path() / "first.log");
        ASSERT_TRUE(first.ready()) << readAll(dir.path() / "first.log");
        session = first.signIn();
        ASSERT_TRUE(session.is_object());
        httplib::Client client("127.0.0.1", first.api);
        comment = postComment(client, session["access_token"], "Kept between runs");
        ASSERT_FALSE(comment.empty());
        ASSERT_TRUE(client.Post("/hangouts/hg-book-club/token",
                                {{"Authorization", "Bearer " + session["access_token"].get<std::string>()}},
                                "{}", "application/json"));
        EXPECT_EQ(bookClubStage(first.api, session["access_token"]), 1) << "River hosts it, on its stage";
        // The program must have ended before the next block starts one on the same folder.
        ASSERT_EQ(first.stop(), 0);
    }
    EXPECT_NE(readAll(dir.path() / "first.log").find("seeded"), std::string::npos);
    {
        KeptRun second(folder, dir.path() / "second.log");
        ASSERT_TRUE(second.ready()) << readAll(dir.path() / "second.log");
        EXPECT_NE(readAll(dir.path() / "second.log").find("kept state of"), std::string::npos);
        EXPECT_EQ(second.commentText(comment), "Kept between runs");
        EXPECT_EQ(second.userStatus(session["access_token"]), 200);
        // The first run's room went with it: River is not counted until they join again.
        EXPECT_EQ(bookClubStage(second.api, session["access_token"]), 0);
        // A new comment does not take the kept one's id.
        httplib::Client client("127.0.0.1", second.api);
        // A run that counted again from the seed's numbers could give this comment the first one's
        // id. The kept text is read once more below to show that it was not overwritten.
        const auto next = postComment(client, session["access_token"], "Second run");
        EXPECT_FALSE(next.empty());
        EXPECT_NE(next, comment);
        EXPECT_EQ(second.commentText(comment), "Kept between runs");
        ASSERT_EQ(second.stop(), 0);
    }
    {
        KeptRun fresh(folder, dir.path() / "fresh.log", {"--fresh"});
        ASSERT_TRUE(fresh.ready()) << readAll(dir.path() / "fresh.log");
        EXPECT_NE(readAll(dir.path() / "fresh.log").find("seeded"), std::string::npos);
        // The folder is the same one, so the missing comment and the refused tokens show that
        // --fresh dropped the kept records and sessions.
        EXPECT_EQ(fresh.commentText(comment), "");
        EXPECT_EQ(fresh.userStatus(session["access_token"]), 401);
        EXPECT_NE(fresh.refreshStatus(session["refresh_token"]), 200);
        ASSERT_EQ(fresh.stop(), 0);
    }
}

TEST(KeptProgram, ASecondServiceOnTheSameFolderIsRefusedAndLeavesItWhole) {
    test::TempDir dir;
    const auto folder = dir.path() / "sonvela-local";
    KeptRun first(folder, dir.path() / "first.log");
    ASSERT_TRUE(first.ready());
    // --fresh is tried as well because it would empty the folder: the refusal has to come before
    // that.
    for (const auto& extra : {std::vector<std::string>{}, std::vector<std::string>{"--fresh"}}) {
        // KeptRun doesn't fit here, as it would remove the first run's ports file and wait for a
        // new one from a program that is meant to exit.
        std::vector<std::string> args{"--seed", fixture::sampleSeedPath(), "--data-dir", folder.string(),
                                      "--no-media"};
        args.insert(args.end(), extra.begin(), extra.end());
        Program second(args, (dir.path() / "second.log").string());
        EXPECT_EQ(second.waitForExit(), 4);
        EXPECT_NE(
            readAll(dir.path() / "second.log").find("Another local service is running on " + folder.string()),
            std::string::npos)
            << readAll(dir.path() / "second.log");
    }
    // The refused --fresh emptied nothing.
    const auto session = first.signIn();
    ASSERT_TRUE(session.is_object());
    httplib::Client client("127.0.0.1", first.api);
    // A new comment shows more than the sign-in does: the first service can still write to the
    // folder, and the seeded voxlet is still there.
    EXPECT_FALSE(postComment(client, session["access_token"], "still here").empty());
}

// Many members' changes at once, the service killed outright among them, then started again on
// its database: every change that was answered is there, and the voxlet's comment count agrees
// with its comments (each change's rows went in together or not at all).
TEST(KeptProgram, KilledUnderLoadLosesNoAnsweredChange) {
    test::TempDir dir;
    const auto folder = dir.path() / "sonvela-local";
    std::string token;
    int seededComments = 0;
    std::mutex mutex;
    // Ids of the comments whose 201 reached a sender, shared by the senders under `mutex`. A
    // comment absent from this set may still be in the database.
    std::set<std::string> answered;
    {
        KeptRun run(folder, dir.path() / "run.log");
        ASSERT_TRUE(run.ready());
        token = run.signIn().value("access_token", "");
        ASSERT_FALSE(token.empty());
        {
            httplib::Client client("127.0.0.1", run.api);
            const auto res = client.Get("/voxlets/" + std::string(kVoxlet));
            ASSERT_TRUE(res && res->status == 200);
            // Read before the load starts, to be subtracted from the count after the restart.
            seededComments = json::parse(res->body)["data"].value("comment_count", 0);
        }
        std::atomic<bool> stop{false};
        std::vector<std::thread> senders;
        for (int t = 0; t < 8; ++t)
            senders.emplace_back([&, t] {
                // Each sender has its own client and waits for one answer before it posts again,
                // so at most eight requests are open at any moment. The upper bound at the end of
                // the test rests on this.
                httplib::Client client("127.0.0.1", run.api);
                client.set_connection_timeout(2);
                client.set_read_timeout(2);
                for (int i = 0; !stop; ++i) {
                    const auto id =
                        postComment(client, token, "load " + std::to_string(t) + "-" + std::to_string(i));
                    // Once the program is dead each post ends here, and the loop goes round until
                    // `stop` is set.
                    if (id.empty())
                        continue;
                    std::lock_guard lock(mutex);
                    answered.insert(id);
                }
            });
        ASSERT_TRUE(fixture::eventually(
            [&] {
                std::lock_guard lock(mutex);
                return answered.size() >= 300;
            },
            std::chrono::seconds(60)));
        // `stop` is still false, so the senders are posting while the program dies. Setting it
        // first would let the open requests finish and leave no half-done change to test.
        run.program->killHard();
        // A death by signal is expected as 128 plus the signal's number, here 128 + 9 = 137, which
        // tells it from an orderly exit with 0.
        EXPECT_EQ(run.program->waitForExit(), 128 + SIGKILL);
        stop = true;
        for (auto& s : senders)
            s.join();
    }
    KeptRun again(folder, dir.path() / "again.log");
    ASSERT_TRUE(again.ready()) << readAll(dir.path() / "again.log");
    std::size_t found = 0;
    // rfind() from position 0 asks whether the text begins with "load ", and a true result adds 1.
    // An answered comment that is gone reads as empty and adds nothing.
    for (const auto& id : answered)
        found += again.commentText(id).rfind("load ", 0) == 0;
    httplib::Client client("127.0.0.1", again.api);
    const auto res = client.Get("/voxlets/" + std::string(kVoxlet));
    ASSERT_TRUE(res && res->status == 200);
    const int kept = json::parse(res->body)["data"].value("comment_count", 0) - seededComments;
    std::printf("answered %zu, found after the kill %zu, kept in all %d\n", answered.size(), found, kept);
    EXPECT_EQ(found, answered.size());
    // At most the requests in flight when it was killed were made and not answered.
    EXPECT_GE(kept, static_cast<int>(answered.size()));
    // With 305 answered, for example, 305 to 313 kept comments pass: each of the eight senders can
    // have one comment saved whose answer never arrived.
    EXPECT_LE(kept, static_cast<int>(answered.size()) + 8);
    EXPECT_EQ(again.stop(), 0);
}

} // namespace
} // namespace sonvela::fakeservice
