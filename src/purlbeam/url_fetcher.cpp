// The URL fetcher: one thread per URL stream downloads with libcurl's multi interface into a lock-free
// byte ring. All fetchers share connection, DNS and TLS session caches through one share object.
#include "purlbeam/stream.h"

#include "core/named_thread.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

namespace purlbeam {

// State of one URL stream, shared by the fetcher thread and one reader. The thread alone moves
// writeIndex and the reader alone moves readIndex, so the ring needs no lock as long as one thread
// at a time reads. running is the stop signal; done and failed carry the thread's verdict back.
struct PbUrlFetcher {
    char url[1024] = {};
    int32_t loop = 0;
    std::unique_ptr<unsigned char[]> ring;
    uint32_t capacity = 0;
    std::atomic<uint32_t> writeIndex{0}, readIndex{0};
    sonvela::NamedThread thread;
    std::atomic<int32_t> running{0};
    std::atomic<int32_t> done{0};
    std::atomic<int32_t> failed{0};
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    uint64_t transferBytes = 0; // bytes of the transfer in progress (fetcher thread only)
};

namespace {

// Must stay a power of two, since indexes wrap by masking with capacity - 1. One byte stays empty
// so that equal indexes mean an empty ring: 524288 bytes hold at most 524287.
constexpr uint32_t kRingBytes = 0x80000;

struct SharedState {
    std::mutex useLock; // acquiring and releasing the state never overlap
    int32_t uses = 0;
    CURLSH* share = nullptr;
    // Separate locks keep a DNS lookup from waiting on a TLS session access; connections and the
    // rest fall under other.
    std::mutex dns, ssl, other;
} g_shared;

std::mutex& lockFor(curl_lock_data data) {
    if (data == CURL_LOCK_DATA_DNS)
        return g_shared.dns;
    if (data == CURL_LOCK_DATA_SSL_SESSION)
        return g_shared.ssl;
    return g_shared.other;
}

void shareLock(CURL*, curl_lock_data data, curl_lock_access, void*) {
    lockFor(data).lock();
}
void shareUnlock(CURL*, curl_lock_data data, void*) {
    lockFor(data).unlock();
}

bool acquireShared() {
    std::lock_guard lock(g_shared.useLock);
    if (g_shared.uses == 0) {
        // On failure uses stays 0, so the next open tries the initialisation again.
        if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK)
            return false;
        g_shared.share = curl_share_init();
        // Without a share object the fetchers still work, each with its own caches.
        if (g_shared.share) {
            curl_share_setopt(g_shared.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
            curl_share_setopt(g_shared.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
            curl_share_setopt(g_shared.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
            curl_share_setopt(g_shared.share, CURLSHOPT_LOCKFUNC, shareLock);
            curl_share_setopt(g_shared.share, CURLSHOPT_UNLOCKFUNC, shareUnlock);
        }
    }
    ++g_shared.uses;
    return true;
}

void releaseShared() {
    std::lock_guard lock(g_shared.useLock);
    if (g_shared.uses <= 0)
        return;
    // The last user tears down the share and libcurl, so a fetcher must clean up its own handles
    // before it gives up its use.
    if (--g_shared.uses == 0) {
        if (g_shared.share)
            curl_share_cleanup(g_shared.share);
        g_shared.share = nullptr;
        curl_global_cleanup();
    }
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Masking the unsigned difference handles the wrap: with write at 10 and read at 524282 the result
// is 16. The acquire loads pair with the release stores on the other side, so bytes are visible
// before they are counted and copied out before their space is reused.
uint32_t used(const PbUrlFetcher& f) {
    return (f.writeIndex.load(std::memory_order_acquire) - f.readIndex.load(std::memory_order_acquire)) &
           (f.capacity - 1);
}

// Called by libcurl on the fetcher thread. A full ring holds the transfer here until the reader
// makes room, which is how a slow reader slows the download.
size_t writeFunction(char* data, size_t size, size_t count, void* user) {
    auto& f = *static_cast<PbUrlFetcher*>(user);
    const size_t total = size * count;
    size_t stored = 0;
    const uint32_t mask = f.capacity - 1;
    while (stored < total) {
        // Checked on each pass, so a release isn't stuck behind a full ring nobody reads.
        // Returning less than total makes libcurl end the transfer.
        if (!f.running.load())
            return 0;
        const uint32_t room = f.capacity - 1 - used(f);
        if (room == 0) {
            sleepMs(2);
            continue;
        }
        const uint32_t k = uint32_t(std::min<size_t>(room, total - stored));
        uint32_t w = f.writeIndex.load(std::memory_order_relaxed);
        for (uint32_t i = 0; i < k; ++i)
            f.ring[(w + i) & mask] = static_cast<unsigned char>(data[stored + i]);
        // Stored after the copy: moved earlier, the reader could take bytes not yet written.
        f.writeIndex.store((w + k) & mask, std::memory_order_release);
        stored += k;
    }
    f.transferBytes += total;
    return total;
}

// A nonzero return aborts the transfer, so a stop also takes effect while no data arrives.
int progressFunction(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<PbUrlFetcher*>(user)->running.load() ? 0 : 1;
}

enum class Outcome { Completed, Aborted, Failed };

// Runs one request from start to end. Options are set anew each time because the reset at the end
// clears them. An HTTP error answer still counts as Completed, which is why the status is handed
// back too.
Outcome transfer(PbUrlFetcher& f, long& httpStatus) {
    CURL* e = f.easy;
    curl_easy_setopt(e, CURLOPT_URL, f.url);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 8L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 10L);
    // Gives up after 15 seconds below 128 bytes a second. No limit is put on the total time, so an
    // endless stream can go on.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 128L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 15L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "purlbeam/1.0");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, writeFunction);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &f);
    // libcurl calls the progress function only with this set to 0.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, progressFunction);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &f);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // Only web addresses, peers verified, and a redirect may lead only to https.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (g_shared.share)
        curl_easy_setopt(e, CURLOPT_SHARE, g_shared.share);
    f.transferBytes = 0;
    curl_multi_add_handle(f.multi, e);
    CURLcode result = CURLE_OK;
    // When running is cleared, the loop ends with result still CURLE_OK and the outcome reads
    // Completed, so the caller must check running before it trusts the outcome.
    while (f.running.load()) {
        int active = 0;
        if (curl_multi_perform(f.multi, &active) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
        if (active == 0)
            break;
        int ready = 0;
        if (curl_multi_wait(f.multi, nullptr, 0, 100, &ready) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
        // The wait can return at once when libcurl has no socket to watch; the sleep keeps that
        // from spinning.
        if (ready == 0)
            sleepMs(10);
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(f.multi, &left))
        if (msg->msg == CURLMSG_DONE)
            result = msg->data.result;
    httpStatus = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &httpStatus);
    curl_multi_remove_handle(f.multi, e);
    curl_easy_reset(e);
    if (result == CURLE_OK)
        return Outcome::Completed;
    if (result == CURLE_ABORTED_BY_CALLBACK)
        return Outcome::Aborted;
    return Outcome::Failed;
}

// Waits in 50 ms steps; false when running was cleared meanwhile.
bool waitRunning(PbUrlFetcher& f, int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
        if (!f.running.load())
            return false;
        sleepMs(50);
    }
    return f.running.load();
}

// Repeats transfers until stopped, or runs just one when loop is 0. A looping fetcher appends each
// pass to the ring right after the last, and a retry starts the resource from its beginning.
void fetcherThread(PbUrlFetcher* fp) {
    PbUrlFetcher& f = *fp;
    int wait = 500;
    for (;;) {
        long status = 0;
        const Outcome outcome = transfer(f, status);
        if (!f.running.load())
            return;
        if (outcome == Outcome::Aborted)
            return;
        // A looping fetcher also backs off after a transfer that brought nothing or an error answer,
        // so an empty or failing resource is never fetched in a hot loop.
        const bool fruitless = f.transferBytes == 0 || status >= 400;
        if (outcome == Outcome::Failed || (f.loop && outcome == Outcome::Completed && fruitless)) {
            if (!f.loop) {
                // failed goes first, so whoever sees done also sees why. Looping fetchers set
                // neither.
                f.failed.store(1);
                f.done.store(1);
                return;
            }
            if (!waitRunning(f, wait))
                return;
            // The waits run 500, 1000, 2000, 4000 and then 8000 ms, where they stay until a
            // fruitful transfer resets them.
            if (wait < 5000)
                wait *= 2;
            continue;
        }
        if (!f.loop) {
            f.done.store(1);
            return;
        }
        wait = 500;
        if (!f.running.load())
            return;
    }
}

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "[::1]")
        return true;
    // 127.x.y.z written as a plain dotted address, not a name that merely starts with it.
    if (host.rfind("127.", 0) != 0)
        return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    return dots == 3;
}

} // namespace

// Decides on the text alone, without resolving names. For http, "user@localhost:8000/a" is cut to
// "user@localhost:8000", then "localhost:8000", then "localhost", which passes.
bool pb_url_allowed(const char* url) {
    if (!url)
        return false;
    std::string u(url);
    std::string lower = u.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (lower.rfind("https://", 0) == 0)
        return u.size() > 8;
    if (lower.rfind("http://", 0) != 0)
        return false;
    // Plain http only to this machine; anything reaching the network must be https.
    std::string rest = u.substr(7);
    std::string host = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = host.rfind('@'); at != std::string::npos)
        host = host.substr(at + 1);
    // A bracketed IPv6 host has colons of its own, so it is cut after the bracket. With no closing
    // bracket, npos + 1 is 0 and the empty host is refused.
    if (!host.empty() && host[0] == '[')
        host = host.substr(0, host.find(']') + 1);
    else
        host = host.substr(0, host.find(':'));
    return isLoopbackHost(host);
}

// Returns nullptr on any failure, with all that was acquired given back. A fetcher that is
// returned must go to pb_url_fetcher_release.
PbUrlFetcher* pb_url_fetcher_open(const char* url, int32_t loop) {
    if (!url || !*url || !pb_url_allowed(url))
        return nullptr;
    if (!acquireShared())
        return nullptr;
    auto* f = new (std::nothrow) PbUrlFetcher;
    if (!f) {
        releaseShared();
        return nullptr;
    }
    std::strncpy(f->url, url, sizeof f->url - 1);
    f->loop = loop ? 1 : 0;
    f->capacity = kRingBytes;
    f->ring.reset(new (std::nothrow) unsigned char[kRingBytes]);
    // Each step yields null if the one before failed, so the cleanup below frees just what was
    // made.
    f->multi = f->ring ? curl_multi_init() : nullptr;
    f->easy = f->multi ? curl_easy_init() : nullptr;
    if (f->easy) {
        // Set before the thread starts, or the thread would see 0 and quit at once.
        f->running.store(1);
        try {
            f->thread = sonvela::NamedThread("pb-fetch", [f] { fetcherThread(f); });
            return f;
        } catch (const std::system_error&) {
            f->running.store(0);
        }
    }
    if (f->easy)
        curl_easy_cleanup(f->easy);
    if (f->multi)
        curl_multi_cleanup(f->multi);
    delete f;
    releaseShared();
    return nullptr;
}

// Never waits: it copies what is there, up to n bytes, and 0 may mean either no data yet or the
// end. pb_url_fetcher_exhausted tells them apart.
size_t pb_url_fetcher_read(PbUrlFetcher* f, void* dst, size_t n) {
    if (!f || !dst || n == 0)
        return 0;
    const uint32_t avail = used(*f);
    if (avail == 0)
        return 0;
    const uint32_t k = uint32_t(std::min<size_t>(n, avail));
    const uint32_t mask = f->capacity - 1;
    uint32_t r = f->readIndex.load(std::memory_order_relaxed);
    auto* out = static_cast<unsigned char*>(dst);
    for (uint32_t i = 0; i < k; ++i)
        out[i] = f->ring[(r + i) & mask];
    f->readIndex.store((r + k) & mask, std::memory_order_release);
    return k;
}

size_t pb_url_fetcher_available(PbUrlFetcher* f) {
    return f ? used(*f) : 0;
}

int pb_url_fetcher_failed(PbUrlFetcher* f) {
    return f ? f->failed.load() : 1;
}

int pb_url_fetcher_exhausted(PbUrlFetcher* f) {
    // done is read before the fill level. The thread sets it after its last write, so an empty
    // ring seen afterwards stays empty.
    return !f || (f->done.load() && used(*f) == 0) ? 1 : 0;
}

void pb_url_fetcher_release(PbUrlFetcher* f) {
    if (!f)
        return;
    // The order matters: the thread uses the curl handles and the ring until it is joined, so
    // nothing may be freed earlier. No other call may be using f by now.
    f->running.store(0);
    if (f->thread.joinable())
        f->thread.join();
    curl_easy_cleanup(f->easy);
    curl_multi_cleanup(f->multi);
    delete f;
    releaseShared();
}

} // namespace purlbeam
