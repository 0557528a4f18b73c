#pragma once
// The local service as one object: the sign-in server, the API server and the realtime server,
// all on 127.0.0.1, sharing one seeded state, and when asked the media server that carries the
// hangouts' sound, with seeded speakers in "hg-book-club" and "hg-weather-desk". Used by the program and by
// tests in-process.

#include "core/result.h"
#include "fakeservice/media_token.h"

#include <memory>
#include <string>
#include <sys/types.h>

namespace sonvela::fakeservice {

struct Seed;
struct Keeping;

/// Where each server listens; 0 asks for a free port.
struct Ports {
    int api = 0;
    int auth = 0;
    int realtime = 0;
    int media = 0; ///< always a free one; 0 in the ports taken when the service runs without media
};

/// The client keys the servers insist on; an empty one is not checked.
struct ClientKeys {
    std::string api;  ///< "X-API-Key" of every API request outside "/dev"
    std::string anon; ///< "apikey" of every sign-in request
};

/// The media server (Node, tests/fakeservice/media) as a child of the service. Off by default, so
/// tests that start the service in-process don't each start Node.
struct MediaOptions {
    bool enabled = false;
    /// The key pair that signs its tokens; an empty secret is replaced by a random one per start.
    MediaKeys keys{"sonvela-local", ""};
    std::string node;      ///< empty: the first "node" on the PATH
    std::string scriptDir; ///< empty: this checkout's tests/fakeservice/media
    std::string npmDir;    ///< empty: this checkout's deps/npm
    /// Whether Theo ("theo_w" of the seed) speaks on the stage of "hg-book-club".
    bool seedSpeaker = true;
    /// Whether Jonas ("jonas.b") speaks on the stage of "hg-weather-desk" too. The program turns it
    /// on; tests leave it off, so each starts one Node speaker at most.
    bool seedDeskSpeaker = false;
    /// For tests: the first track this identity publishes is announced but never taken into the
    /// room, as if the offer that should carry it had left it out.
    std::string holdOutFirstTrackOf;
    /// For tests: the first connection this identity makes is told of every track and receives
    /// none, as if its library had lost the negotiation that would bring them.
    std::string deafenFirstJoinOf;
};

class FakeService {
public:
    /// The seed's state in a private database in memory, gone with the service.
    explicit FakeService(Seed seed, ClientKeys keys = {}, MediaOptions media = {});
    /// The state `keeping` holds (`seed`, as keptOrSeeded gave it), every change kept there.
    FakeService(Keeping keeping, Seed seed, ClientKeys keys = {}, MediaOptions media = {});
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    /// Starts the three servers, then the media server when asked; the ports they took, or an
    /// error with nothing left running. A media server that can't run is logged in one line and
    /// the service goes on without it (its port 0, mediaProblem() saying why). Call from a thread
    /// that outlives the service: the media server's children end with it.
    Result<Ports> start(Ports wanted);
    /// Stops every server and child process; safe to call more than once.
    void stop();

    /// The media server's key pair for this run (for tests that sign their own tokens).
    const MediaKeys& mediaKeys() const;
    /// Why the media server isn't running although asked; empty when it runs or wasn't asked.
    const std::string& mediaProblem() const;
    /// The media server's process id, for tests that make it end; -1 without one. A server that
    /// ends is started again on a new port, and while it is down the token route refuses with why.
    pid_t mediaServerPid() const;

    const Ports& ports() const { return m_ports; }
    /// "http://127.0.0.1:<port>" of the API and of the sign-in service, and the realtime address.
    std::string apiUrl() const;
    std::string authUrl() const;
    std::string realtimeUrl() const;

    /// The ports as the ports file holds them: {"api", "auth", "realtime", "media"}.
    std::string portsJson() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    Ports m_ports;
};

/// Writes the text to the file through a temporary beside it, so a reader never sees half of it.
Result<Unit> writeFileAtomically(const std::string& path, const std::string& text);

} // namespace sonvela::fakeservice
