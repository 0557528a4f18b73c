#pragma once
// What the media tests stand on: the local service with its media server, River and Mina signed in,
// and members started as processes of their own (hangout_member) that end with the test. Skips,
// saying why, where WebRTC, the build's LiveKit library or the media server can't run here.

#include "fakeservice/fake_service.h"
#include "fakeservice/seed_loader.h"
#include "member_process.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sonvela::test {

class MediaRoom : public ::testing::Test {
protected:
    /// With seedSpeaker, the seeded Theo reads on the stage, as in the Book club a member finds.
    explicit MediaRoom(bool seedSpeaker) : seedSpeaker_(seedSpeaker) {}

    void SetUp() override {
        if (const auto why = whyNoWebRtcHere(); !why.empty())
            GTEST_SKIP() << why;
        if (!std::filesystem::exists(buildPath("bin") / "liblivekit_ffi.so"))
            GTEST_SKIP() << "the build has no LiveKit library beside the program (scripts/setup installs it)";
        auto seed = fakeservice::loadSeedFile(sampleSeedFile().string(), std::chrono::system_clock::now());
        ASSERT_TRUE(seed.ok()) << seed.error().message;
        account = seed.value().account;
        fakeservice::MediaOptions media;
        media.enabled = true;
        media.seedSpeaker = seedSpeaker_;
        if (holdOutRiversFirstTrack)
            media.holdOutFirstTrackOf = account.userId;
        if (deafenRiversFirstJoin)
            media.deafenFirstJoinOf = account.userId;
        service = std::make_unique<fakeservice::FakeService>(std::move(seed).value(),
                                                             fakeservice::ClientKeys{}, std::move(media));
        ASSERT_TRUE(service->start({}).ok());
        if (!service->mediaProblem().empty())
            GTEST_SKIP() << "no media server: " << service->mediaProblem();
        auto r = signInRiver(service->ports().auth, account.email, account.code, account.userId);
        auto m = signInByName(service->ports().api, "mina");
        ASSERT_TRUE(r && m);
        river = *r;
        mina = *m;
    }

    void TearDown() override {
        members.clear();
        if (service)
            service->stop();
    }

    /// A member signed in as `who`, logging to NAME.log, its backend throwing from `throwOn` ("join",
    /// "leave") when named, with the LiveKit library of the folder given; null when it did not start.
    MemberProcess* start(const SignedInMember& who, const std::string& name, const std::string& throwOn = "",
                         const std::filesystem::path& liveKit = buildPath("bin")) {
        MemberProcess::Options options;
        options.program = programPath("hangout_member").string();
        options.apiUrl = service->apiUrl();
        options.realtimeUrl = service->realtimeUrl();
        options.accessToken = who.accessToken;
        options.userId = who.userId;
        options.liveKitFolder = liveKit;
        options.throwOn = throwOn;
        options.log = dir.path() / (name + ".log");
        auto member = MemberProcess::start(options);
        if (!member)
            return nullptr;
        members.push_back(std::move(member));
        return members.back().get();
    }

    /// The member joins `room` as its owner and speaks: connected, publishing, its microphone on.
    static ::testing::AssertionResult joinSpeaking(MemberProcess& owner, const std::string& room) {
        owner.send("join " + room + " Book club");
        if (!owner.waitState([](const MemberState& s) { return s.state == "connected" && s.publishing; }))
            return ::testing::AssertionFailure() << "not connected and publishing\n" << failure(owner);
        if (owner.state().muted)
            owner.send("unmute");
        if (!owner.waitState([](const MemberState& s) { return !s.muted; }))
            return ::testing::AssertionFailure() << "the microphone stayed muted\n" << failure(owner);
        return ::testing::AssertionSuccess();
    }

    /// What a failing check shows of a member: the lines it wrote and its log.
    static std::string failure(MemberProcess& member) {
        std::string text = "its lines:\n";
        for (const auto& line : member.lines())
            text += "  " + line + "\n";
        return text + "its log:\n" + member.log();
    }

    TempDir dir;
    fakeservice::SeedAccount account;
    std::unique_ptr<fakeservice::FakeService> service;
    SignedInMember river, mina;
    std::vector<std::unique_ptr<MemberProcess>> members;
    /// Set before SetUp: the media server never takes River's first track in.
    bool holdOutRiversFirstTrack = false;
    bool deafenRiversFirstJoin = false;

private:
    bool seedSpeaker_;
};

} // namespace sonvela::test
