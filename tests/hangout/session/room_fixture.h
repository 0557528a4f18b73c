/*
 * Sets up a room on an in-process backend so that tests can read its callbacks as text. Events
 * travel from the loopback space through the room to the executor, whose posts wait until the test
 * drains or runs the queue, and only then does a line appear in the log. The callbacks point into
 * the fixture, so rooms must be destroyed before it; tests get this by declaring the fixture
 * first.
 */
#pragma once
// A room over the loopback backend with its callbacks written down as short lines, and an executor
// whose UI posts wait in a queue that the test drains.

#include "core/executor.h"
#include "hangout/rtc/loopback_backend.h"
#include "hangout/session/rtc_room.h"
#include "support/ui_queue.h"
#include "throwing_backend.h"

#include <string>
#include <vector>

namespace sonvela::hangout::test {

// The space is looked up by this address and the room connects to it, so both have to use the same
// text.
inline constexpr const char* kRoomAddress = "loopback://hangouts/hg-test";

/// Every callback as one line ("joined eve here", "mute eve 1").
struct CallbackLog {
    std::vector<std::string> lines;

    // The returned functions hold this log's address: the log may not move or die while a room
    // still uses them.
    RtcRoom::Callbacks callbacks() {
        RtcRoom::Callbacks c;
        c.connected = [this](bool ok) { lines.push_back(ok ? "connected" : "connect failed"); };
        c.personJoined = [this](const RtcPerson& p, bool here) {
            // The line packs three flags, for example "joined eve here mic open" for someone
            // present before the connect with an unmuted microphone.
            lines.push_back("joined " + p.identity + (here ? " here" : " new") +
                            (p.hasMic ? " mic" : " nomic") + (p.micMuted ? " muted" : " open"));
        };
        c.personLeft = [this](const std::string& id) { lines.push_back("left " + id); };
        c.metadataChanged = [this](const std::string& id, const std::string& m) {
            lines.push_back("metadata " + id + " " + m);
        };
        c.muteChanged = [this](const std::string& id, bool muted) {
            lines.push_back("mute " + id + (muted ? " 1" : " 0"));
        };
        c.activeSpeakers = [this](const std::vector<std::string>& ids) {
            std::string line = "speakers";
            for (const auto& id : ids)
                line += " " + id;
            lines.push_back(line);
        };
        c.trackPlayable = [this](const std::string& id) { lines.push_back("playable " + id); };
        c.trackStopped = [this](const std::string& id) { lines.push_back("stopped " + id); };
        c.reconnecting = [this](bool on) { lines.push_back(on ? "reconnecting" : "reconnected"); };
        // The end is written as its enum number, so tests that compare "ended 0" depend on the
        // order of RoomEnd.
        c.ended = [this](RoomEnd end) { lines.push_back("ended " + std::to_string(static_cast<int>(end))); };
        c.voiceUnreached = [this](const std::string& id) { lines.push_back("unreached " + id); };
        c.micUnreached = [this] { lines.push_back("mic unreached"); };
        return c;
    }
};

struct RoomFixture {
    // Declared ahead of the executor, which is built from its poster and is therefore destroyed
    // first.
    sonvela::test::UiQueue ui;
    Executor executor{ui.poster(), 1};
    std::shared_ptr<rtc::LoopbackBackend> backend = std::make_shared<rtc::LoopbackBackend>();
    std::shared_ptr<rtc::LoopbackSpace> space = backend->space(kRoomAddress);
    CallbackLog log;

    // The wait bounds how long destroying the room may take; zero makes it give up at once on a
    // room that is still busy.
    std::unique_ptr<RtcRoom> makeRoom(std::chrono::milliseconds closeWait = std::chrono::seconds(3)) {
        return std::make_unique<RtcRoom>(executor, log.callbacks(), RtcRoom::Options{backend, closeWait});
    }
    /// A room joined as `identity`, its connect report drained.
    std::unique_ptr<RtcRoom> joinedRoom(const std::string& identity = "me") {
        auto room = makeRoom();
        room->connect(kRoomAddress, rtc::loopbackToken(identity, "Me"), {});
        // Matches "connected" and "connect failed" alike, so it also serves for refused connects.
        // It looks at the last line only, as joined lines may come before it.
        ui.runUntil([&] { return !log.lines.empty() && log.lines.back().rfind("connect", 0) == 0; });
        return room;
    }
};

} // namespace sonvela::hangout::test
