#include "a11y/prism_announcer.h"

#include "core/named_thread.h"
#include "platform/clock.h"

#include <spdlog/spdlog.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>

namespace sonvela::a11y {

namespace {
// While automatic, the best output is looked for again at most this often, so a screen reader
// started after the program is picked up.
constexpr std::chrono::nanoseconds kRepickAfter{5'000'000'000};
// A progress of one kind is said at most this often; the ones between are dropped.
constexpr std::chrono::seconds kProgressEvery{3};
} // namespace

// Everything below the queue belongs to the speech thread: the output, the name asked for and the
// time of the last selection. Callers see only the queue and the name shown.
struct PrismAnnouncer::Worker {
    using Task = std::function<void()>;
    /// A queued call; `kind` is set for an utterance that a newer one of its kind replaces.
    struct Entry {
        Task task;
        std::string kind;
        std::shared_ptr<std::string> text;
    };

    Worker(const SpeechRegistry& registry, const platform::Clock& time)
        : context(registry), clock(time), thread("speech", [this] { loop(); }) {}

    ~Worker() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            queue.clear();
        }
        changed.notify_all();
        thread.join();
    }

    void post(Task task) {
        {
            std::lock_guard lock(mutex);
            queue.push_back(Entry{std::move(task), {}, {}});
        }
        changed.notify_all();
    }

    /// Replaces the text of a waiting utterance of the same kind, else queues one; a progress that
    /// comes within kProgressEvery of the last of its kind said is dropped.
    void postLatest(const std::string& text, const std::string& kind, bool progress,
                    std::chrono::steady_clock::time_point askedAt) {
        {
            std::lock_guard lock(mutex);
            for (auto& entry : queue) {
                if (entry.kind == kind) {
                    *entry.text = text;
                    return;
                }
            }
            if (const auto said = lastOfKind.find(kind);
                progress && said != lastOfKind.end() && askedAt - said->second < kProgressEvery)
                return;
            auto shared = std::make_shared<std::string>(text);
            queue.push_back(Entry{[this, shared, kind, askedAt] {
                                      {
                                          std::lock_guard saidLock(mutex);
                                          lastOfKind[kind] = clock.now();
                                      }
                                      speak(*shared, false, askedAt);
                                  },
                                  kind, shared});
        }
        changed.notify_all();
    }

    bool waitUntilIdle(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, wait, [this] { return queue.empty() && !running; });
    }

    std::string shownName() {
        std::lock_guard lock(mutex);
        return shown;
    }

    std::string shownWhy() {
        std::lock_guard lock(mutex);
        return why;
    }

    void loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopping || !queue.empty(); });
            if (stopping)
                break;
            Task task = std::move(queue.front().task);
            queue.pop_front();
            running = true;
            lock.unlock();
            try {
                task();
            } catch (const std::exception& e) {
                spdlog::error("prism: speech output failed ({})", e.what());
            }
            lock.lock();
            running = false;
            changed.notify_all();
        }
        lock.unlock();
        backend.reset();
    }

    /// Keeps the output in use open: only an output ranked before it is tried, so a screen reader
    /// started after the program is still found, without a new speech connection every few seconds.
    void repick() {
        if (!backend) {
            select("");
            return;
        }
        selectedAt = clock.now();
        if (auto better = context.acquireBetterThan(backend->name())) {
            backend = std::move(better);
            noteInUse({});
        }
    }

    bool select(const std::string& name) {
        backend.reset();
        requested = name;
        std::string whyNone;
        if (!name.empty()) {
            const auto id = context.id(name);
            if (context.exists(id)) {
                backend = context.acquire(id);
                if (backend) {
                    const int r = backend->initialize();
                    if (r != kBackendStarted && r != kBackendAlreadyStarted) {
                        spdlog::warn("prism: backend {} did not start ({})", name, r);
                        whyNone = backend->whyNotStarted();
                        backend.reset();
                    }
                }
            }
        } else if (auto best = context.acquireBest()) {
            backend = std::move(best).value();
        } else {
            whyNone = best.error().message;
        }
        selectedAt = clock.now();
        noteInUse(std::move(whyNone));
        return backend != nullptr;
    }

    void noteInUse(std::string whyNone) {
        const std::string inUse = backend ? backend->name() : std::string();
        if (backend)
            whyNone.clear();
        else if (whyNone.empty())
            whyNone = kNoSpeechOutputText;
        {
            std::lock_guard lock(mutex);
            shown = inUse;
            why = whyNone;
        }
        const std::string current = backend ? inUse : std::string("no backend");
        if (current != activeName) {
            spdlog::info("prism: using {}", current);
            activeName = current;
        }
    }

    void speak(const std::string& text, bool interrupt, std::chrono::steady_clock::time_point askedAt) {
        if (requested.empty() && askedAt - selectedAt > kRepickAfter)
            repick();
        if (!backend)
            return;
        const int r = backend->output(text, interrupt);
        if (r == 0)
            return;
        spdlog::warn("prism: output failed on {} ({}), reselecting", backend->name(), r);
        // A preferred output that will not open again gives way to the best available for the
        // rest of the run, rather than leaving the member without speech; the stored preference
        // is tried again at the next start.
        if (!select(requested) && !requested.empty()) {
            spdlog::warn("prism: {} didn't start again, using automatic", requested);
            select("");
        }
        if (backend)
            backend->output(text, interrupt);
    }

    bool switchTo(const std::string& name, const std::string& fallback) {
        if (select(name))
            return true;
        if (fallback.empty() || fallback == name || !select(fallback))
            select("");
        return false;
    }

    const SpeechRegistry& context;
    const platform::Clock& clock;
    std::unique_ptr<SpeechBackend> backend;
    std::string requested;
    std::string activeName;
    std::chrono::steady_clock::time_point selectedAt{};

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Entry> queue;
    std::map<std::string, std::chrono::steady_clock::time_point> lastOfKind;
    bool running = false;
    bool stopping = false;
    std::string shown;
    std::string why;
    NamedThread thread; // last: it starts once everything above is in place
};

PrismAnnouncer::PrismAnnouncer(std::unique_ptr<SpeechRegistry> registry)
    : PrismAnnouncer(std::move(registry), platform::systemClock()) {}

PrismAnnouncer::PrismAnnouncer(std::unique_ptr<SpeechRegistry> registry, const platform::Clock& clock)
    : m_context(std::move(registry)) {
    if (!m_context) {
        spdlog::error("prism: init failed, announcements are disabled");
        return;
    }
    m_worker = std::make_unique<Worker>(*m_context, clock);
    selectBackend("");
}

PrismAnnouncer::~PrismAnnouncer() {
    m_worker.reset();
    m_context.reset();
}

bool PrismAnnouncer::selectBackend(const std::string& name) {
    if (!m_worker)
        return false;
    m_worker->post([worker = m_worker.get(), name] { worker->select(name); });
    return name.empty() || m_context->exists(m_context->id(name));
}

void PrismAnnouncer::preferBackend(const std::string& name) {
    if (!m_worker)
        return;
    m_worker->post([worker = m_worker.get(), name] {
        if (worker->select(name) || name.empty())
            return;
        spdlog::warn("prism: {} didn't start, using automatic", name);
        worker->select("");
    });
}

void PrismAnnouncer::switchBackend(const std::string& name, const std::string& fallback,
                                   std::function<void(bool started)> done) {
    if (!m_worker) {
        if (done)
            done(false);
        return;
    }
    m_worker->post([worker = m_worker.get(), name, fallback, done = std::move(done)] {
        const bool started = worker->switchTo(name, fallback);
        if (done)
            done(started);
    });
}

void PrismAnnouncer::speak(const std::string& text, int mode) {
    if (text.empty())
        return;
    m_lastSpoken = text;
    if (!m_worker)
        return;
    m_worker->post([worker = m_worker.get(), text = m_lastSpoken, interrupt = mode == kInterrupt,
                    askedAt = m_worker->clock.now()] { worker->speak(text, interrupt, askedAt); });
}

void PrismAnnouncer::speakLatest(const std::string& text, const std::string& kind, bool progress) {
    if (text.empty())
        return;
    m_lastSpoken = text;
    if (m_worker)
        m_worker->postLatest(text, kind, progress, m_worker->clock.now());
}

void PrismAnnouncer::stop() {
    if (!m_worker)
        return;
    m_worker->post([worker = m_worker.get()] {
        if (worker->backend)
            worker->backend->stop();
    });
}

std::string PrismAnnouncer::backendName() {
    return m_worker ? m_worker->shownName() : std::string();
}

std::string PrismAnnouncer::whyNoOutput() {
    return m_worker ? m_worker->shownWhy() : std::string(kNoSpeechOutputText);
}

std::vector<std::string> PrismAnnouncer::backendNames() {
    std::vector<std::string> names;
    if (!m_context)
        return names;
    const auto count = m_context->count();
    for (std::uint64_t i = 0; i < count; ++i) {
        if (auto name = m_context->name(m_context->idAt(i)))
            names.push_back(*name);
    }
    return names;
}

bool PrismAnnouncer::screenReaderRunning() const {
    return m_screenReader && m_screenReader->running();
}

void PrismAnnouncer::followScreenReader(std::unique_ptr<ScreenReaderStatus> status) {
    m_screenReader = std::move(status);
}

std::string PrismAnnouncer::lastText() {
    return m_lastSpoken;
}

bool PrismAnnouncer::waitUntilIdle(std::chrono::milliseconds wait) {
    return !m_worker || m_worker->waitUntilIdle(wait);
}

} // namespace sonvela::a11y
