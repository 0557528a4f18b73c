#pragma once
// What the device benchmarks share: this process made a client of a private sound server, and a
// hangout session with the engine's own devices (the stage, the microphone, the echo canceller and
// the send mix) over the loopback room, on the real clock.

#include "hangout/session/program_wiring.h"
#include "private_sound_server.h"
#include "session_fixture.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace sonvela::bench {

/// This process's devices play on `sink` of `server` and capture from `source`.
inline void becomeClientOf(const PrivateSoundServer& server, const std::string& sink,
                           const std::string& source) {
    for (const auto& entry : server.clientEnvironment(sink, source)) {
        const auto equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
}

/// Replaces the fixture's session with one that plays and captures on the program's own devices.
inline hangout::HangoutSession& ownDevicesSession(hangout::test::SessionFixture& f) {
    f.session.reset();
    hangout::HangoutSession::Services services{f.executor,
                                               f.api,
                                               [] { return true; },
                                               [] { return std::string("me"); },
                                               f.events,
                                               f.announcer,
                                               [] { return false; },
                                               [] {},
                                               nullptr,
                                               platform::systemClock(),
                                               [&f](Executor& e, hangout::RtcRoom::Callbacks c) {
                                                   return std::make_unique<hangout::RtcRoom>(
                                                       e, std::move(c),
                                                       hangout::RtcRoom::Options{f.roomBackend, f.closeWait});
                                               },
                                               nullptr,
                                               nullptr,
                                               nullptr,
                                               nullptr};
    hangout::useEngineAudio(services);
    f.session = std::make_unique<hangout::HangoutSession>(std::move(services));
    return *f.session;
}

/// The service's answers for the hangout: owned by `owner`, with the member on the stage or not.
inline void answerAsHangout(hangout::test::SessionFixture& f, const std::string& owner, bool speaker) {
    f.service.set(f.route("GET"),
                  {200, hangout::test::envelope({{"id", hangout::test::kHangout},
                                                 {"title", "Book club"},
                                                 {"owner", hangout::test::profile(owner, "O")}})});
    f.service.set(f.route("GET", "/state"),
                  {200, hangout::test::envelope(
                            {{"participants",
                              nlohmann::json::array({hangout::test::participant("me", "Me", speaker)})}})});
}

} // namespace sonvela::bench
