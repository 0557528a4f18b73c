#pragma once
// Keeps the credential store's slow calls off the UI thread. A Secret Service call can wait on an
// unlock prompt or on the keyring starting up, so writes, deletes and the reads that are answered
// later go, in the order given, to one worker of their own; nobody waits for them, and shutdown waits
// only so long before leaving them.

#include "auth/refresh_token_store.h"
#include "core/named_thread.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace sonvela::auth {

/// Told once for each keyring call that takes longer than `after` (the keyring's own password prompt
/// waits on the member, and says nothing of the program), on a watcher thread of the store's.
struct SlowKeyringNotice {
    std::chrono::milliseconds after{2000};
    std::function<void()> notice;
};

class SerialTokenStore final : public RefreshTokenStore {
public:
    static constexpr std::chrono::milliseconds kDefaultShutdownWait{2000};

    /// Takes over `inner`, which from now on is called from the worker (and for reads, the caller).
    explicit SerialTokenStore(std::unique_ptr<RefreshTokenStore> inner,
                              std::chrono::milliseconds shutdownWait = kDefaultShutdownWait,
                              SlowKeyringNotice slow = {});
    /// Waits up to the shutdown wait for the queued calls, then leaves a stuck worker to finish alone.
    ~SerialTokenStore() override;
    SerialTokenStore(const SerialTokenStore&) = delete;
    SerialTokenStore& operator=(const SerialTokenStore&) = delete;

    /// Queues the write and returns true at once; a failed write is logged by the worker.
    bool storeRefreshToken(const std::string& target, const std::string& token) override;
    /// The last token queued for `target` while its calls are pending, else the inner store's.
    std::optional<std::string> readStoredRefreshToken(const std::string& target) override;
    /// Queues the delete and returns at once.
    void deleteStoredRefreshToken(const std::string& target) override;
    /// Answers at once from the calls still pending for `target`, else queues the read behind
    /// them; `done` then runs on the worker.
    void readStoredRefreshTokenLater(const std::string& target, TokenRead done) override;

    /// Waits up to `wait` until every queued call has run; true when they all have.
    bool waitUntilIdle(std::chrono::milliseconds wait);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    const std::chrono::milliseconds m_shutdownWait;
    NamedThread m_worker;
    NamedThread m_watcher; ///< only while there is a slow-call notice
};

} // namespace sonvela::auth
