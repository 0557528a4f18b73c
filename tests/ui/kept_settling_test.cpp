// Work an earlier run was sending as it ended, read from the kept folder as a new run finds it and
// settled at sign-in by looks at a scripted service: what the service holds goes, what it doesn't is
// offered again (a text back in its box), what no look learns is offered with a warning, and each
// outcome is said once, together.

#include "audio/opus_fixture.h"
#include "context/kept_takes.h"
#include "manual_view_timer.h"
#include "sdk/models/feed.h"
#include "sdk/models/message.h"
#include "support/temp_dir.h"
#include "ui/sending/kept_settling.h"
#include "voxlet_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace sonvela::test {
namespace {

using app::KeptTake;
using app::KeptTakes;
using app::KeptText;
using app::KeptVoxlet;
using app::SendMark;
using app::TakeKind;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kBefore = "2024-03-05T12:00:00.250000+00:00"; // the newest listed as it went
constexpr const char* kAfter = "2024-03-05T12:00:04.250000+00:00";
constexpr const char* kYesterday = "2024-03-04T12:00:00.250000+00:00";

/// What the service lists, by kind: the records it holds newer or older than the mark.
struct Holds {
    std::vector<json> messages; ///< of conversation 101
    std::vector<json> voxlets;  ///< the member's
    int refusals = 0;           ///< looks refused first
};

json listed(const std::vector<json>& items) {
    return json{{"data", {{"items", items}, {"has_more", false}}}, {"success", true}};
}

json voiceMessage(std::int64_t id, const char* made, int seconds) {
    return json{{"id", id},
                {"sender", {{"id", "me"}}},
                {"content", {{"type", "audio"}, {"duration_seconds", seconds}}},
                {"created_at", made}};
}

json textMessage(std::int64_t id, const char* made, const char* text) {
    return json{{"id", id},
                {"sender", {{"id", "me"}}},
                {"content", {{"type", "text"}, {"text", text}}},
                {"created_at", made}};
}

json voxlet(const char* id, const char* made, const char* title) {
    return json{{"public_id", id},
                {"author", {{"id", "me"}}},
                {"title", title},
                {"created_at", made},
                {"duration_seconds", 3}};
}

class KeptSettling : public VoxletFixture {
protected:
    KeptSettling() { signIn(); }

    /// Keeps, as an earlier run did in its last moment, a voice message posted to conversation 101,
    /// a text sent there, and a voxlet published, each with the mark of what the service held as it
    /// went; and a text whose send was cut off before its mark was read.
    void earlierRunSent() {
        KeptTakes earlier;
        earlier.open(folder, nullptr);
        const auto file = earlier.newTakePath("sonvela-message");
        ASSERT_TRUE(file && writeSineOpus(file->string(), 2.5, 440));
        takeFile = *file;
        KeptTake take;
        take.kind = TakeKind::Message;
        take.place = "101";
        take.placeName = "Jonas Berg";
        take.owner = "me";
        take.file = *file;
        take.seconds = 2.5;
        const auto id = earlier.add(take);
        ASSERT_TRUE(earlier.beginSend(id));
        earlier.posting(id, mark, [](Result<Unit>) {});

        KeptText text;
        text.kind = TakeKind::Message;
        text.place = "101";
        text.owner = "me";
        text.text = "On my way";
        earlier.textPosting(earlier.sendingText(text), mark, [](Result<Unit>) {});
        text.text = "Cut off";
        earlier.sendingText(text); // its post waited on the mark: it never went

        KeptVoxlet published;
        published.owner = "me";
        published.title = "Morning";
        published.seconds = 3;
        earlier.publishing(earlier.keepVoxlet(published), mark, [](Result<Unit>) {});
    }

    /// The new run's store on the folder, the service as `holds`, and the settling at sign-in.
    void settleAgainst(const Holds& holds) {
        auto& kept = KeptTakes::of(context);
        kept.open(folder, nullptr);
        refusalsLeft = holds.refusals;
        http.onRequest([this, holds](const http::HttpRequest& r) -> Result<http::HttpResponse> {
            if (r.method != "GET")
                return http::HttpResponse{500, {}, "{}", {}};
            if (refusalsLeft > 0) {
                --refusalsLeft;
                return http::HttpResponse{403, {}, R"({"error":{"code":"FORBIDDEN"}})", {}};
            }
            if (r.url.find("/conversations/101/messages") != std::string::npos)
                return http::HttpResponse{200, {}, listed(holds.messages).dump(), {}};
            if (r.url.find("/voxlets") != std::string::npos)
                return http::HttpResponse{200, {}, listed(holds.voxlets).dump(), {}};
            return http::HttpResponse{404, {}, "{}", {}};
        });
        ui::settleKeptWork(context, timers);
        // A look that found nothing looks once more a moment later; a refused one after a pause.
        const auto settled = [&] {
            const auto said = announcer.texts();
            return !said.empty() && said.back() != ui::kCheckGoesOn;
        };
        while (!settled()) {
            ASSERT_TRUE(until([&] { return settled() || waiting(); })) << "the looks end, or wait on a timer";
            if (auto* timer = waiting())
                timer->expire();
        }
        ui.drain();
    }

    ui::feedtest::ManualTimer* waiting() {
        for (auto* timer : made)
            if (timer->running())
                return timer;
        return nullptr;
    }

    TempDir dir;
    fs::path folder = dir.path() / "kept";
    fs::path takeFile;
    const SendMark mark{kBefore, {"40"}};
    int refusalsLeft = 0;
    std::vector<ui::feedtest::ManualTimer*> made;
    ui::TimerFactory timers = ui::feedtest::manualTimers(made);
};

struct SettleCase {
    const char* what;
    Holds holds;
    bool takeOffered;
    std::string box; ///< what conversation 101's box holds after
    bool voxletOffered;
    std::string said;
};

const SettleCase kCases[] = {
    {"everything went out",
     {{voiceMessage(42, kAfter, 3), textMessage(43, kAfter, "On my way"), voiceMessage(40, kBefore, 3)},
      {voxlet("v2", kAfter, "Morning")}},
     false,
     "Cut off",
     false,
     "Went out before Sonvela closed: 1 voice message, 1 voxlet and 1 message. Didn't go out, and kept to "
     "send again: 1 message."},
    {"nothing went out; yesterday's like pieces are not these",
     {{voiceMessage(40, kBefore, 3), textMessage(39, kYesterday, "On my way")},
      {voxlet("v1", kYesterday, "Morning")}},
     true,
     "On my way\nCut off",
     true,
     "Didn't go out, and kept to send again: 1 voice message, 1 voxlet and 2 messages."},
    {"the service refuses every look",
     {{voiceMessage(42, kAfter, 3)}, {voxlet("v2", kAfter, "Morning")}, 1000},
     true,
     "On my way\nCut off",
     true,
     "Didn't go out, and kept to send again: 1 message. Sonvela couldn't find out whether 1 voice message, "
     "1 voxlet and 1 message were sent, so sending them again could send them twice; they're kept."},
};

class KeptSettlingCases : public KeptSettling, public ::testing::WithParamInterface<SettleCase> {};

TEST_P(KeptSettlingCases, WhatTheServiceHoldsGoesAndWhatItDoesntIsOfferedOnce) {
    const auto& c = GetParam();
    earlierRunSent();
    settleAgainst(c.holds);
    auto& kept = KeptTakes::of(context);
    EXPECT_EQ(kept.at(TakeKind::Message, "101", "me").size(), c.takeOffered ? 1u : 0u);
    EXPECT_EQ(fs::exists(takeFile), c.takeOffered) << "a recording goes only with what the service holds";
    EXPECT_EQ(kept.textOf("me", TakeKind::Message, "101"), c.box);
    EXPECT_EQ(kept.claimVoxlet("me").has_value(), c.voxletOffered);
    EXPECT_EQ(announcer.texts(), std::vector<std::string>{c.said}) << "said once, together";
    // What is settled stays settled: a second sign-in looks at nothing.
    const auto asked = apiRequests().size();
    ui::settleKeptWork(context, timers);
    ui.drain();
    EXPECT_EQ(apiRequests().size(), asked);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, KeptSettlingCases, ::testing::ValuesIn(kCases));

TEST_F(KeptSettling, ASignOutMidLookLeavesItForTheNextSignIn) {
    earlierRunSent();
    auto& kept = KeptTakes::of(context);
    kept.open(folder, nullptr);
    http.onRequest([](const http::HttpRequest&) -> Result<http::HttpResponse> {
        return Error{0, "network", "You're offline or the server can't be reached", {}};
    });
    ui::settleKeptWork(context, timers);
    ASSERT_TRUE(until([&] { return waiting() != nullptr; })) << "the looks wait while the service is away";
    ASSERT_TRUE(until([&] { return announcer.texts().size() >= 1; }));
    ui.drain();
    EXPECT_EQ(announcer.texts(), std::vector<std::string>{ui::kCheckGoesOn}) << "once for them all";
    EXPECT_TRUE(kept.at(TakeKind::Message, "101", "me").empty())
        << "nothing is offered while it may be there";
    auth->signOut();
    ASSERT_TRUE(until([&] { return auth->userId().empty(); }));
    // Each look asks once more whether it is wanted, and lets its piece go.
    EXPECT_TRUE(until([&] {
        while (auto* timer = waiting())
            timer->expire();
        return kept.unsettled("me").size() == 3;
    })) << "left for the member's next sign-in";
    EXPECT_TRUE(kept.at(TakeKind::Message, "101", "me").empty());
}

} // namespace
} // namespace sonvela::test
