// Feeds arbitrary bytes to the realtime client as WebSocket text frames from the server, as its
// network thread would, after a connect whose reply is still awaited: replies, pushes and their
// publications, each publication read into its live-event record. Also the frame reader alone.
#include "fuzz_support.h"

#include "realtime/centrifuge_client.h"
#include "realtime/live_events.h"
#include "realtime/protocol.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>

// The client is always handed its socket here; Beast stays out of the fuzz build.
std::unique_ptr<sonvela::realtime::WebSocketTransport>
sonvela::realtime::makeBeastTransport(TransportOptions) {
    return nullptr;
}

namespace {

using namespace sonvela;

/// A socket that opens at once and hands the client's words to nobody.
class FuzzSocket final : public realtime::WebSocketTransport {
public:
    void setHandlers(realtime::SocketHandlers h) override { handlers = std::move(h); }
    void configure(std::string, Headers) override {}
    void start() override {
        open = true;
        handlers.onOpen();
    }
    void stop() override {
        if (open) {
            open = false;
            handlers.onClose(realtime::kNormalClose, realtime::kNormalCloseReason);
        }
    }
    void send(const std::string&) override {}
    void close(int, const std::string&) override {}

    realtime::SocketHandlers handlers;
    bool open = false;
};

struct Harness {
    FuzzSocket* socket = nullptr;
    std::unique_ptr<realtime::CentrifugeClient> client;

    Harness() {
        auto owned = std::make_unique<FuzzSocket>();
        socket = owned.get();
        realtime::ClientSeams seams;
        seams.socket = std::move(owned);
        seams.uniform = [] { return 0.5; };
        realtime::CentrifugeClient::Callbacks callbacks;
        callbacks.onPublication = [](const std::string&, const nlohmann::json& data) {
            const auto type = data.is_object() && data.contains("type") && data["type"].is_string()
                                  ? data["type"].get<std::string>()
                                  : std::string();
            const auto reading = realtime::readEvent(type, data);
            if (reading.event && !(*reading.event == *reading.event))
                __builtin_trap();
        };
        client = std::make_unique<realtime::CentrifugeClient>(
            realtime::CentrifugeClient::Options{"wss://realtime.invalid/connection/websocket", "desktop",
                                                "0.4.10"},
            [](realtime::CentrifugeClient::TokenCallback done) { done(std::string("token")); },
            std::move(callbacks), std::move(seams));
        client->subscribe("feed:public");
        client->subscribe("game:t1");
        client->connect();
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sonvela::fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    const std::string text(reinterpret_cast<const char*>(data), size);
    int dropped = 0;
    for (const auto& object : realtime::parseFrameLines(text, &dropped))
        (void)realtime::frameKind(object);
    harness.socket->handlers.onMessage(text);
    return 0;
}
