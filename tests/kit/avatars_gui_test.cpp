/*
 * Drives the avatar loader and the page picture against a real HTTP server on this machine, with a
 * temporary folder as the photo cache. A lookup answers at once with a letter picture; the photo
 * comes later, and its arrival raises the changed signal that many tests wait for. The server
 * counts requests by picture name, so a test can tell a download from a read of the disk cache, or
 * show that an address was not fetched.
 */
#include "api/http/curl_transport.h"
#include "kit/pictures/avatars.h"
#include "kit/pictures/page_picture.h"
#include "kit/pictures/webp_handler.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"
#include "support/wx_test_app.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <wx/frame.h>
#include <wx/statbmp.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

using sonvela::test::pumpUntil;

namespace sonvela {

namespace {

// The same red must give the same bytes on each call, because the junk cache test compares the
// stored file with a fresh encoding.
std::string photoBytes(unsigned char red) {
    wxImage image(60, 40);
    image.SetRGB(wxRect(0, 0, 60, 40), red, 90, 30);
    return ui::encodeWebp(image);
}

class AvatarsGui : public ::testing::Test {
protected:
    void SetUp() override {
        server.server().Get(R"(/img/(\w+)\.webp)",
                            [this](const httplib::Request& req, httplib::Response& res) {
                                const std::string name = req.matches[1];
                                {
                                    std::lock_guard lock(hitsMutex);
                                    ++hits[name];
                                }
                                if (name == "junk") {
                                    res.set_content("this is not a picture", "image/webp");
                                } else if (name == "moved") {
                                    // Points at good, so a client that follows the redirect leaves
                                    // a hit under that name too.
                                    res.set_redirect(server.url() + "/img/good.webp");
                                } else if (name == "huge") {
                                    res.set_content(std::string(2 * 1024 * 1024 + 1, 'x'), "image/webp");
                                } else {
                                    res.set_content(photoBytes(200), "image/webp");
                                }
                            });
        server.start();
    }

    // Needs a started server, as the address prefix comes from its url. The signal count is not
    // reset, so a second loader in the same test adds to the first one's total.
    std::unique_ptr<ui::Avatars> make(bool local = true) {
        ui::AvatarsOptions options;
        options.imagesPrefix = server.url() + "/img";
        options.cacheDir = dir.path() / "cache" / "photos";
        options.allowLoopbackHttp = local;
        auto avatars = std::make_unique<ui::Avatars>(transport, std::move(options));
        changes = avatars->changed.connect([this] { ++signals; });
        return avatars;
    }

    ui::AvatarRef ref(const std::string& photo) const {
        return ui::AvatarRef{"1f", std::string("Émile"), "emile",
                             photo.empty() ? "" : server.url() + "/img/" + photo};
    }

    // Takes the lock because the server's handler writes the same map from another thread; a name
    // never requested is inserted with 0.
    int hitsOf(const std::string& name) {
        std::lock_guard lock(hitsMutex);
        return hits[name];
    }

    test::TempDir dir;
    test::LoopbackHttpServer server;
    http::CurlTransport transport;
    std::mutex hitsMutex;
    std::map<std::string, int> hits;
    Connection changes;
    int signals = 0;
};

// rfind with position 0 matches only at the start, so this is a prefix test on the key, which
// begins with "letter" while no photo is in use.
bool isPhoto(ui::Avatars& avatars, const ui::AvatarRef& ref) {
    return avatars.pictureKey(ref).rfind("photo ", 0) == 0;
}

} // namespace

TEST_F(AvatarsGui, DownloadsOnceAndServesFromDiskNextTime) {
    const auto good = ref("good.webp");
    {
        auto avatars = make();
        const int letter = avatars->lookup(good);
        EXPECT_GE(letter, 0);
        EXPECT_EQ(avatars->pictureKey(good).rfind("letter ede9fe 5b21b6 ", 0), 0u)
            << avatars->pictureKey(good);
        // Many rows asking for the same photo at once fetch it once.
        for (int i = 0; i < 50; ++i)
            avatars->lookup(good);
        // Asks for the same photo as a bitmap; with the 51 lookups before it that makes 52
        // requests, which must still end in one hit and one signal.
        avatars->bitmapFor(good, 96);
        ASSERT_TRUE(pumpUntil([&] { return signals > 0; }));
        EXPECT_TRUE(isPhoto(*avatars, good));
        const int photo = avatars->lookup(good);
        EXPECT_NE(photo, letter);
        EXPECT_EQ(avatars->lookup(good), photo);
        EXPECT_EQ(hitsOf("good"), 1);
        EXPECT_EQ(signals, 1);
    }
    const auto file = dir.path() / "cache" / "photos" / ui::cacheFileName(good.photoUrl);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".partial"));

    auto again = make();
    again->lookup(good);
    // The first loader left the count at 1, so going above 1 needs a signal from the second.
    ASSERT_TRUE(pumpUntil([&] { return signals > 1; }));
    EXPECT_TRUE(isPhoto(*again, good));
    EXPECT_EQ(hitsOf("good"), 1); // from the disk this time
}

TEST_F(AvatarsGui, RefusesAddressesOutsideTheImagesPrefix) {
    test::LogCapture log;
    auto avatars = make();
    // Begins with the same characters as the allowed prefix ending in /img, so a plain text
    // comparison that ignores the following slash would let it through.
    const std::string lookAlikePath = server.url() + "/img-other/good.webp";
    const std::string otherHost = "http://localhost:" + std::to_string(server.port()) + "/img/good.webp";
    for (const auto& url : {lookAlikePath, otherHost}) {
        ui::AvatarRef r{"2", std::string("Ann"), "ann", url};
        avatars->lookup(r);
        avatars->lookup(r);
        EXPECT_FALSE(isPhoto(*avatars, r));
    }
    int warnings = 0;
    for (const auto& line : log.lines())
        warnings += line.find("avatars: not loading a photo from") != std::string::npos;
    EXPECT_EQ(warnings, 2); // once per address
    EXPECT_EQ(hitsOf("good"), 0);

    // The production profile never fetches plain http, even from this machine.
    auto strict = make(false);
    // This address lies within the prefix, so the refusal can come only from allowLoopbackHttp
    // being false.
    strict->lookup(ref("good.webp"));
    EXPECT_TRUE(log.contains("avatars: not loading a photo from " + server.url() + "/img/good.webp"));
    EXPECT_EQ(hitsOf("good"), 0);
}

TEST_F(AvatarsGui, BrokenRedirectedAndOversizedPhotosEndAsTheLetterAvatar) {
    test::LogCapture log;
    const auto junk = ref("junk.webp");
    const auto moved = ref("moved.webp");
    const auto huge = ref("huge.webp");
    {
        auto avatars = make();
        for (const auto& r : {junk, moved, huge})
            avatars->lookup(r);
        // Failures raise no signal, so the wait watches hit counts and log lines instead. The
        // oversized photo is awaited by its log line, as its hit is counted before the body is
        // sent.
        ASSERT_TRUE(pumpUntil([&] {
            return hitsOf("junk") == 1 && hitsOf("moved") == 1 && log.contains("avatars: " + huge.photoUrl) &&
                   log.contains("avatars: " + moved.photoUrl + " -> 302");
        }));
        for (const auto& r : {junk, moved, huge})
            EXPECT_FALSE(isPhoto(*avatars, r));
        // Failed addresses are not tried again during the run.
        for (const auto& r : {junk, moved, huge})
            avatars->lookup(r);
    }
    EXPECT_EQ(hitsOf("junk"), 1);
    EXPECT_EQ(hitsOf("good"), 0); // the redirect was not followed
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cache" / "photos" / ui::cacheFileName(junk.photoUrl)));
    EXPECT_EQ(signals, 0);
}

TEST_F(AvatarsGui, AJunkCacheFileIsReplacedByAFreshDownload) {
    const auto good = ref("good.webp");
    const auto folder = dir.path() / "cache" / "photos";
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the loader is made.
    std::ofstream(folder / ui::cacheFileName(good.photoUrl), std::ios::binary) << "garbage";
    auto avatars = make();
    avatars->lookup(good);
    ASSERT_TRUE(pumpUntil([&] { return signals > 0; }));
    EXPECT_EQ(hitsOf("good"), 1);
    std::ifstream in(folder / ui::cacheFileName(good.photoUrl), std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, photoBytes(200));
}

TEST_F(AvatarsGui, TrimsAnOversizedCacheOldestFirst) {
    test::LogCapture log;
    const auto folder = dir.path() / "cache" / "photos";
    std::filesystem::create_directories(folder);
    const auto now = std::filesystem::file_time_type::clock::now();
    // Sparse files: 3 × 40 MiB of logical size without writing them.
    for (int i = 0; i < 3; ++i) {
        const auto path = folder / ("f" + std::to_string(i) + ".webp");
        std::ofstream(path).close();
        std::filesystem::resize_file(path, 40ull * 1024 * 1024);
        // Set after resizing, since a resize updates the write time. f0 becomes 10 hours old, f1 9
        // and f2 8, so f0 is the first to go.
        std::filesystem::last_write_time(path, now - std::chrono::hours(10 - i));
    }
    {
        auto avatars = make();
        ASSERT_TRUE(pumpUntil([&] { return log.contains("avatars: photo cache trimmed"); }));
    }
    // 120 MiB shrinks to 40: removing f0 alone would leave 80, so f1 goes too and only the newest
    // file stays, 40 × 1048576 = 41943040 bytes.
    EXPECT_FALSE(std::filesystem::exists(folder / "f0.webp"));
    EXPECT_FALSE(std::filesystem::exists(folder / "f1.webp"));
    EXPECT_TRUE(std::filesystem::exists(folder / "f2.webp"));
    EXPECT_TRUE(log.contains("avatars: photo cache trimmed to 41943040 bytes"));
}

TEST_F(AvatarsGui, LettersSharePicturesAndRowsWithoutPicturesGetTheBlank) {
    EXPECT_EQ(ui::imageFor(nullptr, ref("")), -1);
    EXPECT_EQ(ui::blankImageIndex(nullptr), -1);
    auto avatars = make();
    // Different ids and names that share the ending 1f and, ignoring case, the first letter, so
    // both need the same picture.
    const ui::AvatarRef a{"aa1f", std::string("emma"), "e", ""};
    const ui::AvatarRef b{"bb1f", std::string("Eve"), "e", ""};
    const ui::AvatarRef noKey{"", std::string("Zed"), "z", ""};
    EXPECT_EQ(ui::imageFor(avatars.get(), a), ui::imageFor(avatars.get(), b)); // same letter and slot
    EXPECT_NE(ui::imageFor(avatars.get(), a), ui::imageFor(avatars.get(), noKey));
    EXPECT_EQ(avatars->pictureKey(noKey), "letter e2e8f0 475569 ");
    const int blank = ui::blankImageIndex(avatars.get());
    EXPECT_EQ(ui::blankImageIndex(avatars.get()), blank);
    const wxBitmap bitmap = avatars->imageList()->GetBitmap(blank);
    EXPECT_EQ(bitmap.GetWidth(), avatars->listSize());
    const wxImage image = bitmap.ConvertToImage();
    ASSERT_TRUE(image.HasAlpha());
    EXPECT_EQ(image.GetAlpha(avatars->listSize() / 2, avatars->listSize() / 2), 0);
}

TEST_F(AvatarsGui, LetterAvatarsAreDiscsInThePaletteColours) {
    // The bytes C3 A9 are é in UTF-8 and C3 89 is É, so the first letter has to be taken as a
    // whole character and upper-cased, not cut at one byte.
    const auto style = ui::letterStyleFor("1f", std::string("\xC3\xA9mile"), "e");
    EXPECT_EQ(style.letter, wxString::FromUTF8("\xC3\x89"));
    EXPECT_EQ(style.background, 0xede9fe);
    EXPECT_EQ(style.foreground, 0x5b21b6);
    EXPECT_TRUE(ui::letterStyleFor("", std::string("Name"), "n").letter.empty());
    EXPECT_TRUE(ui::letterStyleFor("3", std::string("  "), " ").letter.empty());
    // A name of spaces counts as missing, so the letter comes from the third argument, zoe.
    EXPECT_EQ(ui::letterStyleFor("3", std::string("  "), "zoe").letter, "Z");

    const wxImage image = ui::letterImage(style, 32);
    ASSERT_TRUE(image.HasAlpha());
    // A disc filling the 32 pixel square reaches about 16 pixels from (16, 16): the corner is
    // about 22 away, while (4, 16) is 12 away and left of the letter.
    EXPECT_EQ(image.GetAlpha(0, 0), 0); // outside the disc
    // Somewhere near the middle the letter is drawn in its colour, elsewhere inside the disc the
    // background shows.
    EXPECT_EQ(image.GetAlpha(4, 16), 255);
    EXPECT_EQ(image.GetRed(4, 16), 0xed);
    bool letterPixel = false;
    // The background's red is 0xed and the letter's is 0x5b; the limit 0x90 lies between them, so
    // a partly blended letter pixel can count as well.
    for (int x = 8; x < 24; ++x)
        for (int y = 8; y < 24; ++y)
            letterPixel = letterPixel || image.GetRed(x, y) < 0x90;
    EXPECT_TRUE(letterPixel);
}

TEST_F(AvatarsGui, DestroyingWhileADownloadHangsReturnsPromptly) {
    std::atomic<bool> release{false};
    std::atomic<bool> sending{false};
    server.stop();
    test::LoopbackHttpServer slow;
    slow.server().Get("/img/slow.webp", [&](const httplib::Request&, httplib::Response& res) {
        // Sends one byte about every 20 milliseconds without ending the body, so the download
        // stays in progress until release is set.
        res.set_chunked_content_provider("image/webp", [&](size_t, httplib::DataSink& sink) {
            if (release)
                return false;
            sending = true;
            sink.write("R", 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return true;
        });
    });
    slow.start();
    ui::AvatarsOptions options;
    options.imagesPrefix = slow.url() + "/img";
    options.cacheDir = dir.path() / "slow";
    options.allowLoopbackHttp = true;
    auto avatars = std::make_unique<ui::Avatars>(transport, options);
    avatars->lookup(ui::AvatarRef{"1", std::string("a"), "a", slow.url() + "/img/slow.webp"});
    // Waits for the first chunk, so the destructor below meets a transfer under way and not one
    // still to start.
    ASSERT_TRUE(pumpUntil([&] { return sending.load(); }));
    const auto started = std::chrono::steady_clock::now();
    avatars.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // Lets the provider return false, so that it stops producing chunks when the slow server is
    // torn down.
    release = true;
}

TEST_F(AvatarsGui, PagePictureRedrawsOnlyWhenItsPictureChanges) {
    auto avatars = make();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "page");
    {
        ui::PagePicture picture(frame, *avatars);
        EXPECT_FALSE(picture.window()->IsShown());
        const auto good = ref("good.webp");
        picture.show(good);
        EXPECT_TRUE(picture.window()->IsShown());
        // wxBitmap copies share their data and IsSameAs compares that sharing, so this copy tells
        // whether the bitmap was replaced, not whether the pixels look alike.
        const wxBitmap letter = picture.window()->GetBitmap();
        EXPECT_EQ(letter.GetWidth(), picture.window()->FromDIP(96));
        picture.show(good);
        EXPECT_TRUE(picture.window()->GetBitmap().IsSameAs(letter)); // not replaced
        ASSERT_TRUE(pumpUntil([&] { return signals > 0; }));
        EXPECT_FALSE(picture.window()->GetBitmap().IsSameAs(letter)); // the photo came in
        EXPECT_EQ(hitsOf("good"), 1);
    }
    frame->Destroy();
}

} // namespace sonvela
