// Who comes and goes, as the host hears it on the local service's media server: a member who joins
// and leaves the audience again and again, coming back around the end of the leave's grace, is said
// to leave once for every leave not undone within the grace, and to join for every other arrival.
// The members are processes with the program's own session wiring (hangout_member), as in the two
// members' test. Skipped, saying why, where the media server or WebRTC can't run here.

#include "media_room.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace sonvela::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kDepartureGrace = std::chrono::seconds(2);

/// One coming or going of a person as the host's session heard it, from its log.
struct HeardMove {
    std::chrono::milliseconds at; ///< the time of day of the log line
    bool left = false;
};

/// What the log lines "HH:MM:SS.mmm [info] hangout: ID left" and "... ID joined|back (...)" say of
/// that identity, in order.
std::vector<HeardMove> heardMovesOf(const std::string& log, const std::string& identity) {
    std::vector<HeardMove> out;
    std::istringstream lines(log);
    const auto prefix = "hangout: " + identity + " ";
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(prefix);
        int h = 0, m = 0, sec = 0, ms = 0;
        if (at == std::string::npos || std::sscanf(line.c_str(), "%d:%d:%d.%d", &h, &m, &sec, &ms) != 4)
            continue;
        const auto what = line.substr(at + prefix.size());
        const bool left = what == "left";
        if (!left && what.rfind("joined", 0) != 0 && what.rfind("back", 0) != 0)
            continue;
        out.push_back({std::chrono::hours(h) + std::chrono::minutes(m) + std::chrono::seconds(sec) +
                           std::chrono::milliseconds(ms),
                       left});
    }
    return out;
}

/// What the host should have said of those comings and goings: a leave that no comeback followed
/// within the grace, and every arrival but a comeback within it.
struct SaidCounts {
    int joined = 0;
    int left = 0;
    int backWithin = 0;
    int backAfter = 0;
};

SaidCounts saidCountsOf(const std::vector<HeardMove>& heard) {
    SaidCounts e;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        if (heard[i].left) {
            const bool soonBack = i + 1 < heard.size() && !heard[i + 1].left &&
                                  (heard[i + 1].at - heard[i].at + 24h) % 24h < kDepartureGrace;
            e.left += soonBack ? 0 : 1;
            if (i + 1 < heard.size())
                ++(soonBack ? e.backWithin : e.backAfter);
        } else if (i == 0 || !heard[i - 1].left ||
                   (heard[i].at - heard[i - 1].at + 24h) % 24h >= kDepartureGrace) {
            ++e.joined;
        }
    }
    return e;
}

class RoomDepartures : public MediaRoom {
protected:
    RoomDepartures() : MediaRoom(true) {} // Theo on the stage, as in the Book club a member finds
};

// Each visit is a second and a half long, and the member comes back around the end of the grace; the
// host ticks once a second, so a comeback after the grace often comes before the tick that ends it. What the
// host heard, and when, is read from its log: each leave not undone within the grace is said once, after it,
// and each arrival but such a comeback is said.
TEST_F(RoomDepartures, EachLeaveOfTheAudienceIsSaidOnceAfterItsGraceHoweverSoonTheComeback) {
    auto* host = start(river, "river");
    auto* visitor = start(mina, "mina");
    ASSERT_TRUE(host && visitor);
    const std::string join = "join hg-book-club Book club";
    host->send(join);
    ASSERT_TRUE(host->waitState([](const MemberState& s) { return s.state == "connected"; }))
        << failure(*host);
    const auto connectedAt = std::chrono::steady_clock::now();
    // The host says comings and goings once settled, 5 s after its connect (it runs on the real clock).
    ASSERT_TRUE(pollUntil([&] { return std::chrono::steady_clock::now() - connectedAt >= 5500ms; }, 10s));

    constexpr const char* kJoined = "Mina Castellanos joined the audience.";
    constexpr const char* kLeft = "Mina Castellanos left the audience.";
    const auto hold = [](std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        pollUntil([&] { return std::chrono::steady_clock::now() >= until; }, span + 1s);
    };
    // How long after each leave the member asks to join again: around the end of the grace (the
    // join takes a moment more), and at once.
    const std::chrono::milliseconds awayFor[] = {1900ms, 2200ms, 2600ms, 0ms};
    for (std::size_t visit = 0; visit <= std::size(awayFor); ++visit) {
        SCOPED_TRACE("visit " + std::to_string(visit + 1));
        visitor->send(join);
        ASSERT_TRUE(visitor->waitState([](const MemberState& s) { return s.state == "connected"; }))
            << failure(*visitor);
        ASSERT_TRUE(host->waitState([&](const MemberState& s) { return s.people.count(mina.userId) > 0; }))
            << failure(*host);
        hold(1500ms);
        visitor->send("leave");
        ASSERT_TRUE(visitor->waitState([](const MemberState& s) { return s.state == "idle"; }))
            << failure(*visitor);
        if (visit < std::size(awayFor))
            hold(awayFor[visit]);
    }
    ASSERT_TRUE(host->waitState([&](const MemberState& s) { return !s.people.count(mina.userId); }))
        << failure(*host);

    const auto heard = heardMovesOf(host->log(), mina.userId);
    const auto expected = saidCountsOf(heard);
    std::printf("the host heard %zu comings and goings: %d back within the grace, %d after it\n",
                heard.size(), expected.backWithin, expected.backAfter);
    ASSERT_EQ(heard.size(), 2 * (std::size(awayFor) + 1)) << host->log();
    EXPECT_GE(expected.backAfter, 1) << "no comeback came after the grace";
    EXPECT_EQ(host->said(kLeft), expected.left) << failure(*host);
    EXPECT_EQ(host->said(kJoined), expected.joined) << failure(*host);
}

} // namespace
} // namespace sonvela::test
