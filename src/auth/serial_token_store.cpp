#include "auth/serial_token_store.h"

#include <pthread.h>
#include <spdlog/spdlog.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace sonvela::auth {

namespace {

struct Call {
    std::string target;
    std::optional<std::string> token;  ///< empty means delete, unless this is a read
    RefreshTokenStore::TokenRead read; ///< set for a read
};

// What a target will hold once its queued calls have run, and how many are still to run.
struct Pending {
    std::optional<std::string> token;
    int calls = 0;
};

} // namespace

// The worker owns a share of this, so a worker left behind at shutdown still has its store and queue.
struct SerialTokenStore::Shared {
    std::unique_ptr<RefreshTokenStore> inner;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Call> queue;
    std::map<std::string, Pending> pending;
    bool stopping = false;
    bool running = false;      ///< a call is with the inner store
    std::uint64_t calls = 0;   ///< calls handed to the inner store so far
    std::uint64_t toldFor = 0; ///< the last call the slow notice was told of
    std::chrono::steady_clock::time_point callStarted{};
    bool finished = false;
    bool failureLogged = false;

    bool idle() const { return queue.empty() && !running; }

    void work() {
        pthread_setname_np(pthread_self(), "auth-token-store");
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty())
                break;
            Call call = std::move(queue.front());
            queue.pop_front();
            running = true;
            ++calls;
            callStarted = std::chrono::steady_clock::now();
            changed.notify_all();
            lock.unlock();
            const bool ok = perform(call);
            lock.lock();
            running = false;
            noteResult(call, ok);
            changed.notify_all();
        }
        finished = true;
        changed.notify_all();
    }

    bool perform(const Call& call) {
        if (call.read) {
            std::optional<std::string> token;
            try {
                token = inner->readStoredRefreshToken(call.target);
            } catch (const std::exception& e) {
                spdlog::error("auth: the credential store failed ({})", e.what());
            }
            call.read(std::move(token));
            return true;
        }
        try {
            if (!call.token) {
                inner->deleteStoredRefreshToken(call.target);
                return true;
            }
            return inner->storeRefreshToken(call.target, *call.token);
        } catch (const std::exception& e) {
            spdlog::error("auth: the credential store failed ({})", e.what());
            return false;
        }
    }

    // Called with the lock held. A failed write is said once, until a write works again; the token
    // itself never reaches the log.
    void noteResult(const Call& call, bool ok) {
        if (call.read)
            return;
        const auto it = pending.find(call.target);
        if (it != pending.end() && --it->second.calls == 0)
            pending.erase(it);
        if (!call.token)
            return;
        if (ok) {
            failureLogged = false;
        } else if (!failureLogged) {
            failureLogged = true;
            spdlog::error("auth: the refresh token could not be stored");
        }
    }

    /// Tells `slow` once of every call still with the keyring after its delay; ends at shutdown.
    void watch(const SlowKeyringNotice& slow) {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopping || (running && toldFor != calls); });
            if (stopping)
                break;
            const std::uint64_t call = calls;
            if (changed.wait_until(lock, callStarted + slow.after,
                                   [&] { return stopping || !running || calls != call; }))
                continue;
            toldFor = call;
            lock.unlock();
            slow.notice();
            lock.lock();
        }
    }

    void enqueue(Call call) {
        {
            std::lock_guard lock(mutex);
            if (!call.read) {
                auto& entry = pending[call.target];
                entry.token = call.token;
                ++entry.calls;
            }
            queue.push_back(std::move(call));
        }
        changed.notify_all();
    }
};

SerialTokenStore::SerialTokenStore(std::unique_ptr<RefreshTokenStore> inner,
                                   std::chrono::milliseconds shutdownWait, SlowKeyringNotice slow)
    : m_shared(std::make_shared<Shared>()), m_shutdownWait(shutdownWait) {
    m_shared->inner = std::move(inner);
    m_worker = NamedThread("keyring", [shared = m_shared] { shared->work(); });
    if (slow.notice)
        m_watcher = NamedThread("keyring-watch",
                                [shared = m_shared, slow = std::move(slow)] { shared->watch(slow); });
}

SerialTokenStore::~SerialTokenStore() {
    std::unique_lock lock(m_shared->mutex);
    m_shared->stopping = true;
    m_shared->changed.notify_all();
    const bool finished =
        m_shared->changed.wait_for(lock, m_shutdownWait, [this] { return m_shared->finished; });
    lock.unlock();
    // The watcher never waits on the keyring: it ends as soon as it hears of the stop.
    if (m_watcher.joinable())
        m_watcher.join();
    if (finished) {
        m_worker.join();
        return;
    }
    // A keyring that never answers must not keep the program from closing.
    spdlog::warn("auth: the credential store did not answer in time; leaving it");
    m_worker.detach();
}

bool SerialTokenStore::storeRefreshToken(const std::string& target, const std::string& token) {
    m_shared->enqueue(Call{target, token, {}});
    return true;
}

std::optional<std::string> SerialTokenStore::readStoredRefreshToken(const std::string& target) {
    {
        std::lock_guard lock(m_shared->mutex);
        const auto it = m_shared->pending.find(target);
        if (it != m_shared->pending.end())
            return it->second.token;
    }
    return m_shared->inner->readStoredRefreshToken(target);
}

void SerialTokenStore::deleteStoredRefreshToken(const std::string& target) {
    m_shared->enqueue(Call{target, std::nullopt, {}});
}

void SerialTokenStore::readStoredRefreshTokenLater(const std::string& target, TokenRead done) {
    std::optional<std::string> known;
    bool pending = false;
    {
        std::lock_guard lock(m_shared->mutex);
        const auto it = m_shared->pending.find(target);
        if (it != m_shared->pending.end()) {
            pending = true;
            known = it->second.token;
        }
    }
    if (pending) {
        done(std::move(known));
        return;
    }
    m_shared->enqueue(Call{target, std::nullopt, std::move(done)});
}

bool SerialTokenStore::waitUntilIdle(std::chrono::milliseconds wait) {
    std::unique_lock lock(m_shared->mutex);
    return m_shared->changed.wait_for(lock, wait, [this] { return m_shared->idle(); });
}

} // namespace sonvela::auth
