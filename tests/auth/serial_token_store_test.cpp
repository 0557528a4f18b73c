/*
 * Tests the queueing credential store, and the sign-in session on top of it, with an inner store
 * that blocks on command. SlowStore notes its calls in a Journal and waits there until the test
 * releases it, so a test can look at the state while a call is stuck. The Journal is held by
 * shared pointer because a worker left behind by its store still uses it. Two fixtures put the
 * slow store under an AuthManager, one to hang writes and one to hang reads as well.
 */
#include "auth/serial_token_store.h"

#include "auth_fixture.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace sonvela::test {
namespace {

using namespace std::chrono_literals;

/// What the slow store was asked, in order, shared with the test so it outlives a store left behind.
class Journal {
public:
    void add(std::string entry) {
        {
            std::lock_guard lock(m_mutex);
            m_entries.push_back(std::move(entry));
        }
        // Notified after the lock is dropped, so a woken waiter does not run straight into a held
        // mutex.
        m_changed.notify_all();
    }
    std::vector<std::string> entries() const {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    /// Waits until `count` entries are in; true when they are.
    bool waitFor(std::size_t count, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(m_mutex);
        // Returns at once if enough entries are already in; on a timeout the result is the
        // condition's last value, so false means too few.
        return m_changed.wait_for(lock, limit, [&] { return m_entries.size() >= count; });
    }

    /// Calls wait here until released, like a keyring showing its unlock prompt.
    void hold() {
        std::unique_lock lock(m_mutex);
        // Has no time limit, and the flag is not reset: after one release() every later call
        // passes straight through. A test that needs a second blockage needs a second Journal.
        m_changed.wait(lock, [this] { return m_released; });
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

    // The mutex does not cover this. Tests touch it before the call that uses it, while the worker
    // sits in hold(), or once an entry added after the change has been seen.
    std::optional<std::string> token; ///< what the store holds; written only by the store's worker

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_entries;
    bool m_released = false;
};

class SlowStore final : public auth::RefreshTokenStore {
public:
    // With fails, a write is noted and held but not kept. With slowReads, reads are noted and held
    // too; otherwise they answer at once, even before the release.
    explicit SlowStore(std::shared_ptr<Journal> journal, bool fails = false, bool slowReads = false)
        : m_journal(std::move(journal)), m_fails(fails), m_slowReads(slowReads) {}
    bool storeRefreshToken(const std::string&, const std::string& token) override {
        // Noted before the wait, so one entry tells a test that the write is under way and now
        // stuck.
        m_journal->add("store " + token);
        m_journal->hold();
        if (m_fails)
            return false;
        // Set before the "stored" entry, so whoever sees that entry can also rely on the token.
        m_journal->token = token;
        m_journal->add("stored " + token);
        return true;
    }
    std::optional<std::string> readStoredRefreshToken(const std::string&) override {
        if (m_slowReads) {
            m_journal->add("read");
            m_journal->hold();
        }
        return m_journal->token;
    }
    void deleteStoredRefreshToken(const std::string&) override {
        // A waiting delete leaves no entry; it shows in the journal only when it is done.
        m_journal->hold();
        m_journal->token.reset();
        m_journal->add("deleted");
    }

private:
    std::shared_ptr<Journal> m_journal;
    bool m_fails;
    bool m_slowReads;
};

constexpr const char* kTarget = "Sonvela Desktop (tests)";

TEST(SerialTokenStore, CallsReturnAtOnceAndReachTheStoreInTheirOrder) {
    auto journal = std::make_shared<Journal>();
    auth::SerialTokenStore store(std::make_unique<SlowStore>(journal));

    // The store is stuck in the first write; none of these may wait for it.
    EXPECT_TRUE(store.storeRefreshToken(kTarget, "first"));
    // Makes sure the first write has reached the slow store, so that the next calls really queue
    // up behind it.
    ASSERT_TRUE(journal->waitFor(1));
    EXPECT_TRUE(store.storeRefreshToken(kTarget, "second"));
    // The slow store still holds nothing here, because its token is set only after the release.
    // "second" can therefore come only from the queue.
    EXPECT_EQ(store.readStoredRefreshToken(kTarget), "second") << "a read sees what is queued";
    store.deleteStoredRefreshToken(kTarget);
    EXPECT_FALSE(store.readStoredRefreshToken(kTarget)) << "a sign-out's delete counts at once";
    // A limit of zero merely asks: one write is stuck and two calls wait behind it.
    EXPECT_FALSE(store.waitUntilIdle(0ms));

    journal->release();
    ASSERT_TRUE(store.waitUntilIdle(10s));
    // The second write is carried out although a delete follows it: queued calls are not merged
    // into their final result.
    EXPECT_EQ(journal->entries(), (std::vector<std::string>{"store first", "stored first", "store second",
                                                            "stored second", "deleted"}));
    EXPECT_FALSE(store.readStoredRefreshToken(kTarget));

    store.storeRefreshToken(kTarget, "third");
    ASSERT_TRUE(store.waitUntilIdle(10s));
    EXPECT_EQ(store.readStoredRefreshToken(kTarget), "third") << "read from the store once nothing is queued";
}

TEST(SerialTokenStore, AKeyringCallThatWaitsIsSaidOnceAndAQuickOneNot) {
    auto journal = std::make_shared<Journal>();
    // Declared before the store so that they outlive it, as its callback uses all three. The count
    // is locked because the callback may come from another thread.
    std::mutex mutex;
    std::condition_variable changed;
    int told = 0;
    auth::SerialTokenStore store(std::make_unique<SlowStore>(journal), 2s, {100ms, [&] {
                                                                                std::lock_guard lock(mutex);
                                                                                ++told;
                                                                                changed.notify_all();
                                                                            }});
    // The keyring shows its password prompt: the store's call waits on it.
    store.storeRefreshToken(kTarget, "first");
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return told == 1; }));
    }
    // Three times the 100 ms limit while the same call is still stuck, so a notice that repeated
    // would be counted again.
    std::this_thread::sleep_for(300ms);
    journal->release();
    ASSERT_TRUE(store.waitUntilIdle(10s));
    // Answered at once now: nothing more is said.
    store.storeRefreshToken(kTarget, "second");
    ASSERT_TRUE(store.waitUntilIdle(10s));
    // Twice the limit, which gives a mistaken notice about the quick write time to arrive before
    // the count is read.
    std::this_thread::sleep_for(200ms);
    std::lock_guard lock(mutex);
    EXPECT_EQ(told, 1);
}

TEST(SerialTokenStore, ShutdownWaitsForQueuedCallsButNotForAStuckStore) {
    {
        auto journal = std::make_shared<Journal>();
        // Released beforehand, so no call blocks and the 10 s limit is ample for the three queued
        // ones.
        journal->release();
        {
            // The inner scope destroys the store, so the check after it sees what the destructor
            // let finish.
            auth::SerialTokenStore store(std::make_unique<SlowStore>(journal), 10s);
            store.storeRefreshToken(kTarget, "kept");
            store.deleteStoredRefreshToken(kTarget);
            store.storeRefreshToken(kTarget, "last");
        }
        EXPECT_EQ(journal->entries().back(), "stored last") << "a working store gets every queued call";
    }

    auto journal = std::make_shared<Journal>();
    LogCapture log;
    {
        // The destructor waits at most about 20 ms for the stuck write. The log capture is
        // declared outside this scope to catch what is logged on the way out.
        auth::SerialTokenStore store(std::make_unique<SlowStore>(journal), 20ms);
        store.storeRefreshToken(kTarget, "stuck");
        store.deleteStoredRefreshToken(kTarget);
        ASSERT_TRUE(journal->waitFor(1));
    } // returns although the write never ends
    EXPECT_TRUE(log.contains("[warning] auth: the credential store did not answer in time; leaving it"));

    // The worker left behind still owns its store and finishes in order once the keyring answers.
    journal->release();
    // The write adds two entries and the delete one. The delete was still queued when its store
    // went away, yet it is carried out.
    ASSERT_TRUE(journal->waitFor(3));
    EXPECT_EQ(journal->entries(), (std::vector<std::string>{"store stuck", "stored stuck", "deleted"}));
}

TEST(SerialTokenStore, AFailedWriteIsLoggedOnceAndWithoutTheToken) {
    auto journal = std::make_shared<Journal>();
    journal->release();
    LogCapture log;
    // The journal is already released, so both writes fail at once instead of hanging.
    auth::SerialTokenStore store(std::make_unique<SlowStore>(journal, true));
    store.storeRefreshToken(kTarget, "secret-one");
    store.storeRefreshToken(kTarget, "secret-two");
    ASSERT_TRUE(store.waitUntilIdle(10s));
    // A failing write returns before it sets the token, so once the queue is empty the read finds
    // nothing.
    EXPECT_FALSE(store.readStoredRefreshToken(kTarget)) << "a failed write is not reported as kept";
    int failures = 0;
    for (const auto& line : log.lines()) {
        if (line == "[error] auth: the refresh token could not be stored")
            ++failures;
        // Both tokens share this prefix, so one search catches either of them in any captured
        // line.
        EXPECT_EQ(line.find("secret-"), std::string::npos) << line;
    }
    EXPECT_EQ(failures, 1);
}

/// The sign-in session over a credential store whose writes hang until released.
class StuckKeyringSignIn : public AuthFixture {
protected:
    void SetUp() override {
        auth::AuthServices services;
        services.http = transport;
        // The short limit keeps the tests quick, since the store may be destroyed while its write
        // hangs.
        services.store = std::make_shared<auth::SerialTokenStore>(std::make_unique<SlowStore>(journal), 20ms);
        services.clock = &clock;
        services.ports = {1, 0};
        manager = std::make_unique<auth::AuthManager>(
            *executor, auth::AuthConfig{service.url(), FakeHostedAuth::kAnonKey}, kTarget,
            std::move(services));
    }
    void TearDown() override {
        AuthFixture::TearDown();
        // Frees a worker still waiting in hold(), which would otherwise wait without end. A second
        // release after a test's own changes nothing.
        journal->release();
    }

    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
};

TEST_F(StuckKeyringSignIn, SigningInAndOutNeverWaitsForTheKeyring) {
    signInByCode();
    EXPECT_EQ(manager->state(), auth::AuthState::SignedIn);
    // The write happens on the store's worker, so the session can be signed in before the entry
    // appears.
    ASSERT_TRUE(journal->waitFor(1)) << "the write was handed on";
    EXPECT_TRUE(askToken().ok());

    manager->signOut();
    EXPECT_EQ(manager->state(), auth::AuthState::SignedOut);
    ASSERT_EQ(journal->entries().size(), 1u) << "the keyring has not answered yet";

    journal->release();
    ASSERT_TRUE(journal->waitFor(3));
    const auto entries = journal->entries();
    // Tests the start only; the token that follows was issued by the fake service and is not
    // compared.
    EXPECT_EQ(entries[1].rfind("stored ", 0), 0u);
    EXPECT_EQ(entries[2], "deleted") << "the sign-out's delete comes after the write";
    EXPECT_FALSE(journal->token);
}

TEST_F(StuckKeyringSignIn, ClosingWithTheKeyringStuckEndsInBoundedTime) {
    signInByCode();
    // Without this the shutdown could begin before the write is stuck, and the case under test
    // might not arise.
    ASSERT_TRUE(journal->waitFor(1));
    LogCapture log;
    manager->shutdown();
    manager.reset(); // the store goes with the session; a hang here would time the test out
    EXPECT_TRUE(log.contains("auth: the credential store did not answer in time; leaving it"));
}

/// The sign-in session over a keyring whose reads answer only when released, as when its unlock
/// prompt stays open at start-up.
class SlowKeyringRestore : public AuthFixture {
protected:
    void SetUp() override {
        auth::AuthServices services;
        services.http = transport;
        services.store =
            std::make_shared<auth::SerialTokenStore>(std::make_unique<SlowStore>(journal, false, true), 20ms);
        services.clock = &clock;
        services.ports = {1, 0};
        manager = std::make_unique<auth::AuthManager>(
            *executor, auth::AuthConfig{service.url(), FakeHostedAuth::kAnonKey}, kTarget,
            std::move(services));
        // Connected before restore() is called, so the list starts with Restoring.
        stateConnection = manager->stateChanged.connect([this](auth::AuthState s) { states.push_back(s); });
    }
    void TearDown() override {
        AuthFixture::TearDown();
        journal->release();
    }

    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
};

TEST_F(SlowKeyringRestore, TheUiThreadGoesOnWhileTheKeyringIsAskedAndTheAnswerStillSignsIn) {
    // Placed before restore() starts the read; the worker returns this value once it is released.
    journal->token = service.issueRefreshToken();
    std::optional<bool> restored;
    manager->restore([&](bool ok) { restored = ok; });
    EXPECT_EQ(manager->state(), auth::AuthState::Restoring) << "the window says \"Signing in\u2026\"";
    ASSERT_TRUE(journal->waitFor(1)) << "the keyring is being asked";

    // The keyring has not answered: the UI thread still runs what reaches it.
    int ran = 0;
    for (int i = 0; i < 3; ++i) {
        ui.post([&] { ++ran; });
        ui.drain();
    }
    EXPECT_EQ(ran, 3);
    EXPECT_FALSE(restored.has_value());
    EXPECT_EQ(service.count("refresh"), 0) << "nothing goes on until the keyring answers";

    journal->release();
    // The answer comes from another thread, so the callback has to be waited for while the UI
    // queue is run.
    runUntil([&] { return restored.has_value(); });
    EXPECT_TRUE(*restored);
    EXPECT_EQ(states, (std::vector<auth::AuthState>{auth::AuthState::Restoring, auth::AuthState::SignedIn}));
    EXPECT_EQ(manager->email(), FakeHostedAuth::kEmail);
}

TEST_F(SlowKeyringRestore, AKeyringThatHoldsNothingEndsSignedOutAndALateAnswerAfterClosingIsDropped) {
    // Released with no token set: the read returns nothing at once, and the restore ends signed
    // out.
    journal->release();
    std::optional<bool> restored;
    manager->restore([&](bool ok) { restored = ok; });
    runUntil([&] { return restored.has_value(); });
    EXPECT_FALSE(*restored);
    EXPECT_EQ(states, (std::vector<auth::AuthState>{auth::AuthState::Restoring, auth::AuthState::SignedOut}));

    // Closing while the keyring is still being asked: its answer reaches nobody.
    auto held = std::make_shared<Journal>();
    auth::AuthServices services;
    services.http = transport;
    services.store =
        std::make_shared<auth::SerialTokenStore>(std::make_unique<SlowStore>(held, false, true), 20ms);
    services.ports = {1, 0};
    auto closing = std::make_unique<auth::AuthManager>(
        *executor, auth::AuthConfig{service.url(), FakeHostedAuth::kAnonKey}, kTarget, std::move(services));
    bool answered = false;
    closing->restore([&](bool) { answered = true; });
    ASSERT_TRUE(held->waitFor(1));
    closing->shutdown();
    closing.reset();
    // The worker left behind is still in hold() and reads the token only after waking, so "late"
    // is what it returns.
    held->token = "late";
    held->release();
    executor.reset(); // the pool is gone too, as at exit
    // Runs whatever the late answer may have posted, so a callback that got through would show in
    // answered.
    ui.drain();
    EXPECT_FALSE(answered);
}

} // namespace
} // namespace sonvela::test
