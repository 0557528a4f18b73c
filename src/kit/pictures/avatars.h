#pragma once
// The program's one picture cache: round photos and letter avatars for list rows and pages, from a
// shared image list of 32-DIP pictures, a memory cache of decoded photos for the run, a disk cache
// of downloaded files that survives restarts, and three worker threads that read, download and
// decode so the UI thread never waits for the disk or the network.

#include "core/named_thread.h"

#include "kit/list_source.h"
#include "kit/pictures/avatar_ref.h"
#include "kit/pictures/letter_avatar.h"

#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/imaglist.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace sonvela::http {
class HttpTransport;
}

namespace sonvela::ui {

struct AvatarsOptions {
    /// Only photo addresses under this prefix (scheme, host, port and path) are fetched.
    std::string imagesPrefix{};
    /// The disk cache folder: "photos" under "cache" in the user data folder.
    std::filesystem::path cacheDir{};
    /// Plain http to this machine, for the local development profile.
    bool allowLoopbackHttp = false;
    std::chrono::milliseconds downloadTimeout{20000};
};

class Avatars final : public wxEvtHandler, public kit::ListImages {
public:
    /// Builds the image list, creates the cache folder and starts the workers. UI thread.
    Avatars(http::HttpTransport& transport, AvatarsOptions options);
    /// Stops and joins the workers; photos still on their way are dropped.
    ~Avatars() override;
    Avatars(const Avatars&) = delete;
    Avatars& operator=(const Avatars&) = delete;

    wxImageList* imageList() override { return &m_pictureList; }
    double scaleFactor() const override { return 1.0; }

    /// The index of the picture for `ref` in the image list, adding it when new; asks for the photo.
    int lookup(const AvatarRef& ref);
    /// The picture for `ref` drawn at size × size pixels, not stored in the image list.
    wxBitmap bitmapFor(const AvatarRef& ref, int size);
    /// Identifies the picture `ref` shows now: "photo <url>" once its photo arrived, else its letter.
    std::string pictureKey(const AvatarRef& ref) const;
    /// The index of a fully transparent picture, for rows that show none.
    int blankIndex();
    /// Edge of the list pictures in pixels.
    int listSize() const { return m_listSize; }

    /// The cache folder of the program: "photos" under "cache" in the user data folder.
    static std::filesystem::path defaultCacheDir();

private:
    void requestPhoto(const std::string& url);
    void work();
    std::string download(const std::string& url) const;
    void trimCache();
    void photoArrived(const std::string& url, const DecodedPhoto& photo);
    wxImage render(const AvatarRef& ref, int size) const;

    http::HttpTransport& m_transport;
    AvatarsOptions m_options;
    int m_listSize = 32;
    int m_decodeSize = 96;
    wxImageList m_pictureList;
    std::map<std::string, int> m_indexByKey;
    int m_blankIndex = -1;
    std::map<std::string, wxImage> m_photos;
    std::set<std::string> m_requested;
    wxTimer m_batchTimer;
    std::filesystem::path m_cacheDir;
    std::mutex m_queueMutex;
    std::condition_variable m_queueReady;
    std::deque<std::string> m_queue;
    std::atomic<bool> m_stopping{false};
    std::vector<sonvela::NamedThread> m_workers;
};

/// -1 without a cache; else the cache's index for `ref`.
int imageFor(Avatars* avatars, const AvatarRef& ref);
/// -1 without a cache; else the index of the transparent picture.
int blankImageIndex(Avatars* avatars);
/// The disk cache file name of a photo address: a 64-bit FNV-1a hash as 16 hex digits, ".webp".
std::string cacheFileName(const std::string& url);
/// Writes `bytes` under `path` + ".partial", then moves it into place; false when anything failed.
bool writeFileAtomically(const std::filesystem::path& path, const std::string& bytes);

} // namespace sonvela::ui
