#pragma once
// The backend that carries hangout media: the LiveKit client library, spoken to through its C
// interface. Every wait on the library has a deadline; a refusal or a silence past it is logged
// and reported as a refused join or a thrown std::runtime_error, never a hang.

#include "core/result.h"
#include "hangout/rtc/backend.h"
#include "hangout/rtc/livekit_library.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace sonvela::rtc {

namespace livekit {
class Client;
}

class LiveKitBackend final : public Backend {
public:
    struct Options {
        /// How long a join may take before it counts as refused.
        std::chrono::milliseconds connectTimeout{15000};
        /// How long publishing, unpublishing and leaving wait for the library's answer.
        std::chrono::milliseconds requestTimeout{5000};
        /// How this client names itself to the media server.
        std::string sdk = "cpp";
        std::string sdkVersion = "0";
    };

    /// A backend over these functions: the real library's, or a test's fake. Backends over the
    /// same functions share the one client of the library.
    static Result<std::shared_ptr<LiveKitBackend>> create(const LiveKitFunctions& functions, Options options);
    static Result<std::shared_ptr<LiveKitBackend>> create(const LiveKitFunctions& functions) {
        return create(functions, Options{});
    }
    /// A backend over the library beside the program, run by the LiveKit host (livekit_host.h)
    /// once it showed the library loads.
    static Result<std::shared_ptr<LiveKitBackend>> loadBesideProgram(Options options);
    /// The same with the library's files and the host in `folder`.
    static Result<std::shared_ptr<LiveKitBackend>> loadFrom(const std::filesystem::path& folder,
                                                            Options options);

    LiveKitBackend(std::shared_ptr<livekit::Client> client, Options options);
    ~LiveKitBackend() override;

    bool carriesMedia() const override { return true; }
    std::shared_ptr<BackendSession> join(const std::string& url, const std::string& token,
                                         const RoomOptions& options,
                                         std::shared_ptr<EventSink> sink) override;

private:
    std::shared_ptr<livekit::Client> m_client;
    Options m_options;
};

} // namespace sonvela::rtc
