/*
 * Checks which photo menu items are offered for an upload state, how a chosen file is accepted or
 * refused, and which text an upload error shows. The menu is tested as a list of items, without a
 * window, and an item's action is called directly. File tests create real files in a temporary
 * folder and read the refusals back from a recording announcer, in the order they were spoken.
 */
#include "a11y/recording_announcer.h"
#include "kit/pictures/photo_menu.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace sonvela {

namespace {
// Folds the enabled state into the text, so one vector comparison covers order, wording and
// whether an item can be chosen.
std::vector<std::string> labels(const ui::PhotoMenuOptions& options) {
    std::vector<std::string> out;
    for (const auto& item : ui::photoMenuItems(options))
        out.push_back(item.label.utf8_string() + (item.enabled ? "" : " (disabled)"));
    return out;
}
} // namespace

TEST(PhotoMenu, ItemsFollowTheUploadStateAndThePhoto) {
    using V = std::vector<std::string>;
    const std::string change = "&Change photo\xE2\x80\xA6", add = "&Add photo\xE2\x80\xA6";
    const std::string describe = "&Edit photo description\xE2\x80\xA6", remove = "&Remove photo\xE2\x80\xA6";
    const std::string paused = "Photo uploads are paused. Try again later. (disabled)";
    // Pausing takes away only the change or add item and puts a disabled notice last; describing
    // and removing an existing photo stay possible. The state is matched with its case, so "Open"
    // counts as no known state and yields no items.
    EXPECT_EQ(labels({"open", true}), (V{change, describe, remove}));
    EXPECT_EQ(labels({"open", false}), (V{add}));
    EXPECT_EQ(labels({"paused", true}), (V{describe, remove, paused}));
    EXPECT_EQ(labels({"paused", false}), (V{paused}));
    EXPECT_EQ(labels({"closed", true}), (V{describe, remove}));
    EXPECT_EQ(labels({"Open", false}), V{});

    int uploads = 0;
    ui::PhotoMenuOptions options{"open", false, [&] { ++uploads; }};
    // With uploads open and no photo the add item is the only one, so index 0 is the item that
    // must call the upload callback.
    ui::photoMenuItems(options)[0].run();
    EXPECT_EQ(uploads, 1);

    EXPECT_TRUE(ui::isUploadOpenOrPaused("paused", false));
    EXPECT_TRUE(ui::isUploadOpenOrPaused("open", false));
    EXPECT_FALSE(ui::isUploadOpenOrPaused("PAUSED", false));
    // The second argument is enough by itself: when it is true, even "closed" passes.
    EXPECT_TRUE(ui::isUploadOpenOrPaused("closed", true));
}

TEST(PhotoFiles, TypesAndFilter) {
    EXPECT_EQ(
        ui::photoFileFilter(),
        "Photos "
        "(*.jpg;*.jpeg;*.png;*.webp;*.gif;*.heic;*.heif)|*.jpg;*.jpeg;*.png;*.webp;*.gif;*.heic;*.heif");
    // Case is ignored, and only the file name's own extension counts, not the dot in the folder
    // "b.c".
    EXPECT_EQ(ui::contentTypeOfPhoto("photo.JPG"), "image/jpeg");
    EXPECT_EQ(ui::contentTypeOfPhoto("/a/b.c/x.Heif"), "image/heif");
    EXPECT_EQ(ui::contentTypeOfPhoto("photo.tiff"), "");
    EXPECT_EQ(ui::contentTypeOfPhoto("photo"), "");
    EXPECT_EQ(ui::contentTypeOfPhoto(".png"), ""); // a dot file has no extension
}

TEST(PhotoFiles, SizeLimitsAndRefusalsAreSpoken) {
    test::TempDir dir;
    a11y::RecordingAnnouncer announcer;
    auto make = [&](const std::string& name, std::uintmax_t size) {
        const auto path = dir.path() / name;
        // The file has to exist before resize_file can grow it. The added bytes are zeros, so
        // "exact.png" is accepted by its name and size, not by its content.
        std::ofstream(path).close();
        std::filesystem::resize_file(path, size);
        return path;
    };
    // The limit is inclusive: 10 × 1024 × 1024 = 10485760 bytes load, and one byte more is refused
    // below.
    const auto exact = ui::loadPhotoFile(make("exact.png", 10485760), announcer);
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->contentType, "image/png");
    EXPECT_EQ(exact->bytes.size(), 10485760u);
    EXPECT_TRUE(announcer.spoken.empty());

    // Each refusal speaks exactly once, and the indexes into `spoken` below follow the order of
    // these four calls. An empty file and a missing one share a message.
    EXPECT_FALSE(ui::loadPhotoFile(make("big.webp", 10485761), announcer));
    EXPECT_FALSE(ui::loadPhotoFile(make("empty.gif", 0), announcer));
    EXPECT_FALSE(ui::loadPhotoFile(dir.path() / "missing.jpg", announcer));
    EXPECT_FALSE(ui::loadPhotoFile(make("doc.pdf", 10), announcer));
    ASSERT_EQ(announcer.spoken.size(), 4u);
    EXPECT_EQ(announcer.spoken[0].text, "This photo is too large. Choose one under 10 MB.");
    EXPECT_EQ(announcer.spoken[1].text, "That photo couldn't be opened. Choose a different one.");
    EXPECT_EQ(announcer.spoken[2].text, "That photo couldn't be opened. Choose a different one.");
    EXPECT_EQ(announcer.spoken[3].text,
              "This file isn't a photo we can use. Choose a JPEG, PNG, WebP, HEIC or GIF.");
    for (const auto& s : announcer.spoken)
        EXPECT_EQ(s.mode, a11y::kInterrupt);
}

TEST(PhotoFiles, ErrorTexts) {
    // The server's own message is shown for an AVATAR_ code, even with status 500, and for a 422
    // with a generic code. With no message to show, as in this first case, the fallback is used.
    EXPECT_EQ(ui::photoErrorText({409, "AVATAR_UPLOADS_PAUSED", "", ""}, "fallback"), "fallback");
    EXPECT_EQ(ui::photoErrorText({500, "AVATAR_TOO_BIG", "Too big", ""}, "fallback"), "Too big");
    EXPECT_EQ(ui::photoErrorText({422, "http_422", "Bad picture", ""}, "fallback"), "Bad picture");
    EXPECT_EQ(ui::photoErrorText({500, "http_500", "Internal", ""}, "fallback"), "fallback");
    EXPECT_EQ(ui::photoErrorText({0, "network", "No route", ""}, "fallback"), "fallback");
}

} // namespace sonvela
