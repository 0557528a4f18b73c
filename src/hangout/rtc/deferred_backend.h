#pragma once
// A backend that comes into being when the room layer starts: its maker (loading a library from
// disk, say) runs on a thread of its own, `backend-load`, so whoever starts the layer (the UI
// thread, at a member's first join) never waits for it. Joins wait for the maker on the caller's
// thread (a room's worker). When the maker fails, rooms join on the null backend and
// silenceReason() says why in one sentence for the member. So does a join the service gave no media
// server's address (no ws:// or wss:// one, as a service without a media server answers): the room
// joins without sound, and people and chat go on through the service.

#include "core/named_thread.h"
#include "core/result.h"
#include "hangout/rtc/backend.h"
#include "hangout/rtc/process.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace sonvela::rtc {

class DeferredBackend final : public Backend,
                              public ProcessPart,
                              public std::enable_shared_from_this<DeferredBackend> {
public:
    using Maker = std::function<Result<std::shared_ptr<Backend>>()>;

    /// A backend whose maker runs once, when the layer starts (at once when it has started).
    /// `makeWait` bounds how long a join waits for the maker before it counts as refused.
    static std::shared_ptr<DeferredBackend>
    create(Maker maker, std::chrono::milliseconds makeWait = std::chrono::seconds(30));

    DeferredBackend(Maker maker, std::chrono::milliseconds makeWait);
    ~DeferredBackend() override;

    /// Starts the maker on its thread, once; returns at once.
    void start() override;
    /// Waits for a maker still running; rooms joined later use what it made.
    void stop() override;

    /// True until the maker has failed: a room that joins waits to learn which.
    bool carriesMedia() const override;
    std::string silenceReason() const override;
    std::shared_ptr<BackendSession> join(const std::string& url, const std::string& token,
                                         const RoomOptions& options,
                                         std::shared_ptr<EventSink> sink) override;

    /// Whether the maker has finished (made a backend or failed).
    bool ready() const;

private:
    void make();

    Maker m_maker;
    const std::chrono::milliseconds m_makeWait;
    mutable std::mutex m_mutex;
    std::condition_variable m_made;
    bool m_started = false;
    bool m_ready = false;
    std::shared_ptr<Backend> m_backend; ///< what the maker made, or the null backend
    std::string m_silence;              ///< why there is no sound, once the maker failed
    bool m_noMediaServer = false;       ///< the last join came without a media server's address
    std::shared_ptr<Backend> m_silent;  ///< where such joins go
    NamedThread m_thread;
};

} // namespace sonvela::rtc
