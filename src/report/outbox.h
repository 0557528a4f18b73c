#pragma once
// Envelopes waiting to be posted, and the one thread that posts them.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace sonvela::report {

/// One envelope to post; `file` is where it lies on disk when it came from an earlier run.
struct QueuedEnvelope {
    std::string body;
    std::filesystem::path file;
};

class Outbox {
public:
    /// Posts one body and gives the HTTP status, 0 when no answer came.
    using Post = std::function<int(const std::string& body)>;

    explicit Outbox(Post post);
    /// Stops with no wait when still running.
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    void enqueue(QueuedEnvelope envelope);
    /// Lets the worker post what is queued, waiting at most `limit`; true when it ended in time.
    /// A worker that did not end is detached and finishes on its own.
    bool stop(std::chrono::milliseconds limit);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace sonvela::report
