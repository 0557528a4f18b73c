/*
 * Serves round pictures on the UI thread while three workers read, download and decode photos. A
 * lookup returns a letter avatar at once and queues the photo address; a worker posts the decoded
 * pixels back with CallAfter, photoArrived stores them, and a timer emits `changed`. The same
 * lookup then finds the photo under a new key. The image list and the maps belong to the UI thread
 * and have no lock; the workers share the queue, under m_queueMutex, and the atomic m_stopping.
 */
#include "kit/pictures/avatars.h"

#include "api/http/http_transport.h"
#include "kit/pictures/photo_address.h"
#include "platform/user_folders.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <wx/log.h>
#include <wx/window.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace sonvela::ui {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMaxAvatarBytes = 2 * 1024 * 1024;
constexpr std::uintmax_t kTrimAbove = 100ull * 1024 * 1024;
constexpr std::uintmax_t kTrimTo = 50ull * 1024 * 1024;
constexpr int kBatchMs = 100;
constexpr int kWorkerCount = 3;

// A file that cannot be opened reads as empty, which decodePhoto turns into "no photo", so a cache
// miss needs no test of its own.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// The names outlive the run, so changing either constant or the format makes the files already
// cached unreachable under their addresses.
std::string cacheFileName(const std::string& url) {
    std::uint64_t h = 0x14650fb0739d0383ull;
    for (const char c : url) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return fmt::format("{:016x}.webp", h);
}

bool writeFileAtomically(const fs::path& path, const std::string& bytes) {
    fs::path tmp = path;
    // The temporary file sits beside the target, which keeps the rename within one folder, and a
    // reader of `path` never meets a half-written file.
    tmp += ".partial";
    std::error_code ec;
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (out)
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so a full disk may show only here; the stream is tested
        // again before the rename.
        if (out)
            out.close();
        if (!out) {
            fs::remove(tmp, ec);
            return false;
        }
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

fs::path Avatars::defaultCacheDir() {
    return platform::userDataFolder("Sonvela") / "cache" / "photos";
}

Avatars::Avatars(http::HttpTransport& transport, AvatarsOptions options)
    : m_transport(transport), m_options(std::move(options)), m_listSize(wxWindow::FromDIP(32, nullptr)),
      m_decodeSize(wxWindow::FromDIP(96, nullptr)), m_pictureList(m_listSize, m_listSize, false, 1),
      m_batchTimer(this) {
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { changed.emit(); });
    m_cacheDir = m_options.cacheDir.empty() ? defaultCacheDir() : m_options.cacheDir;
    std::error_code ec;
    fs::create_directories(m_cacheDir, ec);
    // The workers start last because they use m_cacheDir and the queue at once. Only the first
    // trims the cache, and the other two serve requests meanwhile.
    for (int i = 0; i < kWorkerCount; ++i) {
        const bool trimFirst = i == 0;
        m_workers.emplace_back("avatars-" + std::to_string(i + 1), [this, trimFirst] {
            if (trimFirst)
                trimCache();
            work();
        });
    }
}

Avatars::~Avatars() {
    {
        // The flag is set under the mutex so that a worker between testing its condition and going
        // to sleep cannot miss the wake-up.
        std::lock_guard lock(m_queueMutex);
        m_stopping = true;
    }
    m_queueReady.notify_all();
    for (auto& worker : m_workers)
        worker.join();
    m_batchTimer.Stop();
}

// The index for a ref changes when its photo arrives, because pictureKey changes with it. Callers
// must look up again after `changed`; the letter picture stays in the list under its old key.
int Avatars::lookup(const AvatarRef& ref) {
    if (!ref.photoUrl.empty())
        requestPhoto(ref.photoUrl);
    const std::string key = pictureKey(ref);
    if (auto it = m_indexByKey.find(key); it != m_indexByKey.end())
        return it->second;
    const int index = m_pictureList.Add(wxBitmap(render(ref, m_listSize)));
    m_indexByKey[key] = index;
    return index;
}

wxBitmap Avatars::bitmapFor(const AvatarRef& ref, int size) {
    if (!ref.photoUrl.empty())
        requestPhoto(ref.photoUrl);
    return wxBitmap(render(ref, size));
}

// People with the same letter and colours share one list picture, for example "letter dcfce7
// 166534 A". With the colours in the key, a switch between light and dark adds new pictures
// instead of returning old ones.
std::string Avatars::pictureKey(const AvatarRef& ref) const {
    if (!ref.photoUrl.empty() && m_photos.count(ref.photoUrl))
        return "photo " + ref.photoUrl;
    const LetterStyle style = letterStyleFor(ref.key, ref.name, ref.fallbackName);
    return fmt::format("letter {:06x} {:06x} ", style.background, style.foreground) +
           style.letter.utf8_string();
}

wxImage Avatars::render(const AvatarRef& ref, int size) const {
    if (!ref.photoUrl.empty()) {
        if (auto it = m_photos.find(ref.photoUrl); it != m_photos.end())
            return roundPhoto(it->second, size);
    }
    return letterImage(letterStyleFor(ref.key, ref.name, ref.fallbackName), size);
}

int Avatars::blankIndex() {
    if (m_blankIndex >= 0)
        return m_blankIndex;
    wxImage blank(m_listSize, m_listSize, true);
    blank.InitAlpha();
    std::memset(blank.GetAlpha(), 0,
                static_cast<std::size_t>(m_listSize) * static_cast<std::size_t>(m_listSize));
    const int index = m_pictureList.Add(wxBitmap(blank));
    // Only a successful index is remembered, so a failed Add is tried again on the next call.
    if (index >= 0)
        m_blankIndex = index;
    return index;
}

void Avatars::requestPhoto(const std::string& url) {
    // An address is marked before it is checked or fetched. Each one is thus queued at most once
    // per run, a refused one is logged once, and a failed download is not repeated until restart.
    if (!m_requested.insert(url).second)
        return;
    if (!photoAddressAllowed(url, m_options.imagesPrefix, m_options.allowLoopbackHttp)) {
        spdlog::warn("avatars: not loading a photo from {}", url);
        return;
    }
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(url);
    }
    m_queueReady.notify_one();
}

void Avatars::work() {
    // A broken picture file must produce neither a log line nor a message box from the toolkit.
    wxLogNull quiet;
    for (;;) {
        std::string url;
        {
            std::unique_lock lock(m_queueMutex);
            m_queueReady.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // Stopping comes before the queue, so addresses still waiting are abandoned and the
            // destructor does not wait for them.
            if (m_stopping)
                return;
            url = std::move(m_queue.front());
            m_queue.pop_front();
        }
        const fs::path path = m_cacheDir / cacheFileName(url);
        const std::string cached = readAll(path);
        DecodedPhoto photo = decodePhoto(cached, m_decodeSize);
        std::error_code ec;
        if (photo.size > 0) {
            // A hit renews the file's time, which trimCache sorts by, so the pictures removed
            // first are those unused for longest.
            fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
        } else {
            // A cached file that does not decode is removed and its address downloaded afresh.
            if (!cached.empty())
                fs::remove(path, ec);
            const std::string body = download(url);
            photo = decodePhoto(body, m_decodeSize);
            // Only a body that decodes reaches the disk. The downloaded bytes are stored, not the
            // scaled pixels.
            if (photo.size > 0)
                writeFileAtomically(path, body);
        }
        if (photo.size > 0 && !m_stopping) {
            // The photo crosses threads as plain bytes, because wxImage's reference count is not
            // made for sharing between threads; the image is built in photoArrived.
            CallAfter([this, url = std::move(url), photo = std::move(photo)] { photoArrived(url, photo); });
        }
    }
}

std::string Avatars::download(const std::string& url) const {
    http::HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.timeout = m_options.downloadTimeout;
    // requestPhoto checked only this address, and a redirect could lead to one outside the allowed
    // prefix.
    request.followRedirects = false;
    // Returns false once the program is stopping or more than 2 MiB has come in.
    request.progress = [this](std::uint64_t received, std::uint64_t, std::uint64_t, std::uint64_t) {
        return !m_stopping && received <= kMaxAvatarBytes;
    };
    auto result = m_transport.perform(request);
    if (result && result.value().status == 200 && result.value().body.size() <= kMaxAvatarBytes) {
        return std::move(result.value().body);
    }
    if (!m_stopping) {
        const int status = result ? result.value().status : 0;
        std::string message;
        if (!result) {
            message = result.error().message;
        } else if (result.value().body.size() > kMaxAvatarBytes) {
            message = "larger than 2 MiB";
        }
        spdlog::info("avatars: {} -> {} {}", url, status, message);
    }
    return {};
}

void Avatars::trimCache() {
    struct Entry {
        fs::path path;
        fs::file_time_type time;
        std::uintmax_t size = 0;
    };
    std::vector<Entry> files;
    std::uintmax_t total = 0;
    std::error_code ec;
    fs::directory_iterator it(m_cacheDir, ec);
    // A listing that fails part-way ends this trimming pass; the next start tries again.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code entryError;
        // A file that cannot be examined, perhaps because another worker just renamed it, is left
        // out without ending the pass.
        if (!it->is_regular_file(entryError))
            continue;
        Entry e{it->path(), it->last_write_time(entryError), it->file_size(entryError)};
        if (entryError)
            continue;
        total += e.size;
        files.push_back(std::move(e));
    }
    if (total <= kTrimAbove)
        return;
    std::sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
    for (const auto& file : files) {
        // The gap between the two limits keeps trimming rare: a cache of 120 MiB loses its oldest
        // files until at most 50 MiB remain, while one of 90 MiB is left alone.
        if (total <= kTrimTo)
            break;
        std::error_code removeError;
        // Only a file really removed lowers the total.
        if (fs::remove(file.path, removeError))
            total -= file.size;
    }
    spdlog::info("avatars: photo cache trimmed to {} bytes", total);
}

// Runs on the UI thread. The image starts uncleared because the copies below fill every colour and
// alpha byte.
void Avatars::photoArrived(const std::string& url, const DecodedPhoto& photo) {
    wxImage image(photo.size, photo.size, false);
    std::memcpy(image.GetData(), photo.rgb.data(), photo.rgb.size());
    image.InitAlpha();
    std::memcpy(image.GetAlpha(), photo.alpha.data(), photo.alpha.size());
    m_photos[url] = image;
    // A running timer is not restarted, so a steady stream of arrivals still gives a `changed`
    // about every 100 ms, and each covers all photos that came in meanwhile.
    if (!m_batchTimer.IsRunning())
        m_batchTimer.StartOnce(kBatchMs);
}

int imageFor(Avatars* avatars, const AvatarRef& ref) {
    return avatars ? avatars->lookup(ref) : -1;
}

int blankImageIndex(Avatars* avatars) {
    return avatars ? avatars->blankIndex() : -1;
}

} // namespace sonvela::ui
