#include "audio/http_byte_source.h"

#include "api/http/cancel_switch.h"
#include "api/http/http_transport.h"
#include "core/named_thread.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

namespace sonvela::audio {

namespace {
// Read-ahead held in memory: the download waits when this much is unread.
constexpr size_t kMaxBuffered = 1 << 20;
} // namespace

struct HttpByteSource::Impl {
    std::shared_ptr<http::HttpTransport> transport;
    std::string url;
    int64_t total = -1;
    bool ranges = false;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<char> buffer;
    bool done = false;   // the current transfer ended
    bool broken = false; // …without delivering every byte
    bool abort = false;
    bool interrupted = false; // for good: the player stopped
    int64_t pos = 0;          // position of the next byte read
    // Of the exchange under way: thrown by an interrupt, so a host that never answers holds nobody.
    std::shared_ptr<http::CancelSwitch> exchange;
    NamedThread download;

    /// A switch for the next exchange, already thrown after an interrupt. With `mutex` held.
    std::shared_ptr<http::CancelSwitch> nextExchange() {
        exchange = std::make_shared<http::CancelSwitch>();
        if (interrupted)
            exchange->cancel();
        return exchange;
    }

    void start(int64_t from) {
        std::shared_ptr<http::CancelSwitch> cancel;
        {
            std::lock_guard lock(mutex);
            buffer.clear();
            done = broken = abort = false;
            pos = from;
            cancel = nextExchange();
        }
        download = NamedThread("audio-download", [this, from, cancel] { run(from, cancel); });
    }

    void finish() {
        if (!download.joinable())
            return;
        {
            std::lock_guard lock(mutex);
            abort = true;
            exchange->cancel();
        }
        changed.notify_all();
        download.join();
    }

    void run(int64_t from, std::shared_ptr<http::CancelSwitch> cancel) {
        http::HttpRequest request;
        request.url = url;
        // A stream may take longer than any fixed limit; a stalled one is caught by the connect limit,
        // by the server closing, or ended by a stop through the switch.
        request.timeout = std::chrono::hours(12);
        request.cancel = std::move(cancel);
        if (ranges)
            request.headers.emplace_back("Range", "bytes=" + std::to_string(from) + "-");
        int64_t received = 0;
        request.onData = [this, &received](const char* data, size_t n) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return abort || buffer.size() < kMaxBuffered; });
            if (abort)
                return false;
            buffer.insert(buffer.end(), data, data + n);
            received += int64_t(n);
            changed.notify_all();
            return true;
        };
        auto result = transport->perform(request);
        std::lock_guard lock(mutex);
        done = true;
        if (!abort) {
            const bool shortBody = total >= 0 && from + received < total;
            const bool badStatus = result && (result.value().status < 200 || result.value().status >= 300);
            broken = !result || shortBody || badStatus;
            if (broken)
                spdlog::warn("audio: the stream broke off after {} bytes: {}", from + received,
                             result ? "status " + std::to_string(result.value().status)
                                    : result.error().message);
        }
        changed.notify_all();
    }
};

HttpByteSource::HttpByteSource(std::shared_ptr<http::HttpTransport> transport, std::string url)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->transport = std::move(transport);
    m_impl->url = std::move(url);
}

HttpByteSource::~HttpByteSource() {
    m_impl->finish();
}

Result<Unit> HttpByteSource::open() {
    Impl& d = *m_impl;
    // A one-byte range tells the length and whether ranges work; a server that ignores the range is cut
    // off after its first bytes rather than downloaded whole.
    http::HttpRequest probe;
    probe.url = d.url;
    probe.headers.emplace_back("Range", "bytes=0-0");
    {
        std::lock_guard lock(d.mutex);
        probe.cancel = d.nextExchange();
    }
    size_t probeBytes = 0;
    probe.onData = [&probeBytes](const char*, size_t n) { return (probeBytes += n) <= 1; };
    auto reply = d.transport->perform(probe);
    if (probe.cancel->cancelled())
        return Error{0, "cancelled", "The transfer was stopped", {}};
    if (!reply && reply.error().code != "cancelled")
        return reply.error();
    if (reply) {
        if (reply.value().status >= 400)
            return Error{reply.value().status, "http", "Couldn't open the audio", {}};
        if (reply.value().status == 206) {
            const std::string range = http::findHeader(reply.value().headers, "Content-Range");
            const size_t slash = range.rfind('/');
            if (slash != std::string::npos && range.compare(0, 6, "bytes ") == 0) {
                try {
                    d.total = std::stoll(range.substr(slash + 1));
                    d.ranges = d.total > 0;
                } catch (const std::exception&) {
                    d.total = -1;
                }
            }
        }
    }
    d.start(0);
    return Unit{};
}

int64_t HttpByteSource::read(void* dst, int64_t n) {
    Impl& d = *m_impl;
    std::unique_lock lock(d.mutex);
    d.changed.wait(lock, [&] { return !d.buffer.empty() || d.done || d.interrupted; });
    if (d.interrupted)
        return -1;
    if (d.buffer.empty())
        return d.broken ? -1 : 0;
    const size_t take = size_t(std::min<int64_t>(n, int64_t(d.buffer.size())));
    std::copy_n(d.buffer.begin(), take, static_cast<char*>(dst));
    d.buffer.erase(d.buffer.begin(), d.buffer.begin() + std::ptrdiff_t(take));
    d.pos += int64_t(take);
    d.changed.notify_all();
    return int64_t(take);
}

bool HttpByteSource::seek(int64_t position) {
    Impl& d = *m_impl;
    {
        std::lock_guard lock(d.mutex);
        if (position == d.pos)
            return true;
        // A short step forward inside what is already buffered needs no new request.
        if (position > d.pos && position - d.pos <= int64_t(d.buffer.size())) {
            d.buffer.erase(d.buffer.begin(), d.buffer.begin() + std::ptrdiff_t(position - d.pos));
            d.pos = position;
            d.changed.notify_all();
            return true;
        }
        if (!d.ranges || position < 0 || position > d.total || d.interrupted)
            return false;
    }
    d.finish();
    if (position == d.total) {
        // The end itself: nothing to fetch (a range from there would be refused).
        std::lock_guard lock(d.mutex);
        d.buffer.clear();
        d.pos = position;
        d.done = true;
        d.broken = false;
        return true;
    }
    d.start(position);
    return true;
}

void HttpByteSource::interrupt() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->interrupted = true;
    m_impl->abort = true;
    if (m_impl->exchange)
        m_impl->exchange->cancel();
    m_impl->changed.notify_all();
}

int64_t HttpByteSource::position() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->pos;
}

int64_t HttpByteSource::length() const {
    return m_impl->total;
}

bool HttpByteSource::seekable() const {
    return m_impl->ranges;
}

} // namespace sonvela::audio
