#pragma once
// The local service as one object: the sign-in server, the API server and the realtime server,
// all on 127.0.0.1, sharing one seeded state. Used by the program and by tests in-process.

#include "core/result.h"

#include <memory>
#include <string>

namespace sonvela::fakeservice {

struct Seed;

/// Where each server listens; 0 asks for a free port.
struct Ports {
    int api = 0;
    int auth = 0;
    int realtime = 0;
};

/// The client keys the servers insist on; an empty one is not checked.
struct ClientKeys {
    std::string api;  ///< "X-API-Key" of every API request outside "/dev"
    std::string anon; ///< "apikey" of every sign-in request
};

class FakeService {
public:
    explicit FakeService(Seed seed, ClientKeys keys = {});
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    /// Starts the three servers; the ports they took, or an error with nothing left running.
    Result<Ports> start(Ports wanted);
    /// Stops every server; safe to call more than once.
    void stop();

    const Ports& ports() const { return m_ports; }
    /// "http://127.0.0.1:<port>" of the API and of the sign-in service, and the realtime address.
    std::string apiUrl() const;
    std::string authUrl() const;
    std::string realtimeUrl() const;

    /// The ports as the ports file holds them: {"api", "auth", "realtime"}.
    std::string portsJson() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    Ports m_ports;
};

/// Writes the text to the file through a temporary beside it, so a reader never sees half of it.
Result<Unit> writeFileAtomically(const std::string& path, const std::string& text);

} // namespace sonvela::fakeservice
