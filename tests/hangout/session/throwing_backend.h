/*
 * Wraps a loopback backend so that chosen calls throw before they reach it. Joining wraps the
 * inner session as well, and the backend and its sessions share one table of armed steps behind a
 * mutex, so a step armed after the join still fails on a session already handed out. Each guarded
 * call looks up its step first and goes on to the inner object only when that step isn't armed.
 */
#pragma once
// The loopback backend with failures of the test's choosing, for the room and the session.

#include "hangout/rtc/loopback_backend.h"

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonvela::hangout::test {

/// The loopback backend with failures of the test's choosing: each armed step throws instead of
/// doing its work (a std::runtime_error, or an int when the step is armed as non-standard).
class ThrowingBackend final : public rtc::Backend {
public:
    enum class Step { Join, Start, Participants, Local, Leave, Publish };

    explicit ThrowingBackend(std::shared_ptr<rtc::LoopbackBackend> inner) : m_inner(std::move(inner)) {}

    // An armed step throws on every call until disarmAll, not just once. Arming it again only
    // replaces the kind of throw: arm(Step::Leave, false) after arm(Step::Leave) makes leave throw
    // an int.
    void arm(Step step, bool standard = true) {
        std::lock_guard lock(m_shared->mutex);
        m_shared->armed[step] = standard;
    }
    void disarmAll() {
        std::lock_guard lock(m_shared->mutex);
        m_shared->armed.clear();
    }

    bool carriesMedia() const override { return true; }
    std::shared_ptr<rtc::BackendSession> join(const std::string& url, const std::string& token,
                                              const rtc::RoomOptions& options,
                                              std::shared_ptr<rtc::EventSink> sink) override {
        m_shared->maybeThrow(Step::Join);
        auto inner = m_inner->join(url, token, options, std::move(sink));
        // A null inner session is passed on as null, not wrapped. The wrapper has to be owned by a
        // shared_ptr, because local() hands out weak_from_this.
        return inner ? std::make_shared<Session>(std::move(inner), m_shared) : nullptr;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::map<Step, bool> armed;
        void maybeThrow(Step step) {
            std::unique_lock lock(mutex);
            const auto it = armed.find(step);
            if (it == armed.end())
                return;
            const bool standard = it->second;
            lock.unlock();
            // An int isn't a std::exception, so a handler for that type misses it and only catch
            // (...) or catch (int) takes it.
            if (!standard)
                throw 42;
            throw std::runtime_error("the backend broke");
        }
    };
    class Session final : public rtc::BackendSession, public std::enable_shared_from_this<Session> {
    public:
        Session(std::shared_ptr<rtc::BackendSession> inner, std::shared_ptr<Shared> shared)
            : m_inner(std::move(inner)), m_shared(std::move(shared)) {}
        // Our own participant over the inner one, so its publishes come through here.
        std::shared_ptr<rtc::LocalParticipant> local() override {
            m_shared->maybeThrow(Step::Local);
            auto inner = m_inner->local();
            if (!inner)
                return nullptr;
            std::lock_guard lock(m_localMutex);
            // Built on the first call and kept, so later calls return the same participant; the
            // mutex stops two threads from each building one. It is given a weak pointer to this
            // session, since a shared one held there would form a cycle with m_local.
            if (!m_local)
                m_local = std::make_shared<rtc::LocalParticipant>(inner->identity(), inner->name(),
                                                                  weak_from_this());
            return m_local;
        }
        std::vector<std::shared_ptr<rtc::RemoteParticipant>> participants() override {
            m_shared->maybeThrow(Step::Participants);
            return m_inner->participants();
        }
        void start() override {
            m_shared->maybeThrow(Step::Start);
            m_inner->start();
        }
        void leave(rtc::DisconnectReason reason) override {
            // When armed, this throws before the inner leave runs, so the inner session has not
            // been told to leave.
            m_shared->maybeThrow(Step::Leave);
            m_inner->leave(reason);
        }
        std::shared_ptr<rtc::TrackPublication> publish(const std::shared_ptr<rtc::Track>& track,
                                                       const rtc::TrackPublishOptions& options) override {
            m_shared->maybeThrow(Step::Publish);
            return m_inner->publish(track, options);
        }
        void unpublish(const std::string& sid) override { m_inner->unpublish(sid); }

    private:
        std::shared_ptr<rtc::BackendSession> m_inner; // left when dropped, also after a failed leave
        std::shared_ptr<Shared> m_shared;
        std::mutex m_localMutex;
        std::shared_ptr<rtc::LocalParticipant> m_local;
    };

    std::shared_ptr<rtc::LoopbackBackend> m_inner;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

} // namespace sonvela::hangout::test
