/*
 * Follows a contact picture from its reference to pixels: the letter and colour that stand in for
 * a photo, the address check, the cache file, and then decoding, cropping and rounding. Crafted
 * picture bytes test that the declared size is read from the header and judged before pixels are
 * decoded. Most calls are plain functions of their arguments; only the cache write needs a
 * temporary folder. Failures come back as false, an empty optional or a picture of size 0.
 */
#include "crafted_pictures.h"
#include "kit/pictures/avatar_ref.h"
#include "kit/pictures/avatar_text.h"
#include "kit/pictures/avatars.h"
#include "kit/pictures/letter_avatar.h"
#include "kit/pictures/photo_address.h"
#include "kit/pictures/picture_size.h"
#include "kit/pictures/webp_handler.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace sonvela::format {

// The result is a whole visible character, which may be many bytes, and its case is kept. Leading
// spaces are skipped in the name and in the fallback alike. Broken UTF-8 yields its first byte
// instead of being dropped.
TEST(AvatarText, InitialIsTheWholeFirstCharacter) {
    struct Case {
        std::optional<std::string> name;
        std::string fallback;
        std::string expected;
    };
    // Some literals are split in two because a hex escape would otherwise swallow a following
    // letter such as "a" as another digit. In the row with three regional indicators the first two
    // make the flag, and the third already belongs to the next character.
    const std::vector<Case> cases{
        {"  \xC2\xA0\xE3\x80\x80Zoe", "x", "Z"}, // no-break and ideographic spaces skipped
        {"\xE2\x80\x8B"
         "a",
         "x", "\xE2\x80\x8B"}, // zero width space is not a space
        {"   ", "bob", "b"},   // blank name falls back
        {std::nullopt, "  carl", "c"},
        {std::nullopt, " \t", ""},
        {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7!", "", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"}, // flag, 8 bytes
        {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xAA", "", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"},
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ok", "", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"}, // skin tone
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 fam", "",
         "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"}, // joined family
        {"e\xCC\x81\xCC\x88x", "", "e\xCC\x81\xCC\x88"},                              // two accents
        {"\xE0\xA4\x95\xE0\xA4\xBF\xE0\xA4\xA4", "", "\xE0\xA4\x95\xE0\xA4\xBF"}, // consonant + vowel sign
        {"\x80"
         "abc",
         "", "\x80"},         // stray continuation
        {"\xE2", "", "\xE2"}, // cut-off lead byte
        {"\xC3\xA9mile", "", "\xC3\xA9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(avatarInitial(c.name, c.fallback), c.expected) << c.name.value_or("(none)");
}

TEST(AvatarText, ColourIndexFromTheLastEightHexDigits) {
    // The digits are read as a hex number and the remainder by 8 is the index: "1f" is 31, which
    // leaves 7. Reading stops at the first character that is not a hex digit, so "12g" is 0x12 =
    // 18 and gives 2.
    EXPECT_EQ(avatarColourIndex("123e4567-e89b-12d3-a456-426614174007"), 7);
    EXPECT_EQ(avatarColourIndex("ffff-426614174007"), avatarColourIndex("0000-426614174007"));
    EXPECT_EQ(avatarColourIndex("1f"), 7);
    EXPECT_EQ(avatarColourIndex("aaaaaaaazzzzzzz3"), 0); // last eight start with a letter past f
    EXPECT_EQ(avatarColourIndex(""), 0);
    EXPECT_EQ(avatarColourIndex("12g"), 2);
    EXPECT_EQ(avatarColourIndex("B"), 3);
}

TEST(PictureCache, CacheFileNames) {
    // The names are pinned as literals because a picture stored under one name could not be found
    // again if the same key later gave another.
    EXPECT_EQ(ui::cacheFileName("abc"), "e16801510db89efd.webp");
    EXPECT_EQ(ui::cacheFileName(""), "14650fb0739d0383.webp");
}

TEST(PictureCache, OnlyAddressesUnderTheImagesPrefix) {
    const std::string prefix = "https://img.sonvela.test/avatars";
    struct Case {
        const char* url;
        bool allowed;
    };
    // The host is compared without regard to case, and port 443 equals no port for https. The path
    // must go on at a slash, which is why "avatars-old" fails although it begins with the same
    // letters. Parent steps are refused both plain and percent-encoded.
    const std::vector<Case> cases{
        {"https://img.sonvela.test/avatars/a.webp", true},
        {"https://IMG.sonvela.test/avatars/a.webp", true},
        {"https://img.sonvela.test:443/avatars/a.webp?v=2", true},
        {"https://img.sonvela.test.evil.net/avatars/a.webp", false}, // look-alike host
        {"https://img.sonvela.test@evil.net/avatars/a.webp", false}, // user part
        {"https://img.sonvela.test:8443/avatars/a.webp", false},
        {"https://img.sonvela.test/avatars-old/a.webp", false},
        {"https://img.sonvela.test/other/a.webp", false},
        {"https://img.sonvela.test/avatars/../secret", false},
        {"https://img.sonvela.test/avatars/%2E%2E/secret", false},
        {"http://img.sonvela.test/avatars/a.webp", false},
        {"https://img.sonvela.test/avatars/a b.webp", false},
        {"ftp://img.sonvela.test/avatars/a.webp", false},
        {"/avatars/a.webp", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::photoAddressAllowed(c.url, prefix, false), c.allowed) << c.url;
    // A slash at the end of the prefix makes no difference.
    EXPECT_TRUE(ui::photoAddressAllowed("https://img.sonvela.test/avatars/a",
                                        "https://img.sonvela.test/avatars/", false));
    EXPECT_TRUE(ui::photoAddressAllowed("https://anywhere.test/x", "", false));
    EXPECT_FALSE(ui::photoAddressAllowed("http://anywhere.test/x", "", true));
    // Plain http only to loopback, and only when the local profile allows it.
    EXPECT_TRUE(ui::photoAddressAllowed("http://127.0.0.1:5000/img/a", "http://127.0.0.1:5000/img", true));
    EXPECT_FALSE(ui::photoAddressAllowed("http://127.0.0.1:5000/img/a", "http://127.0.0.1:5000/img", false));
    // The port belongs to the match on loopback as well: 5001 is refused under a prefix on 5000.
    EXPECT_FALSE(ui::photoAddressAllowed("http://127.0.0.1:5001/img/a", "http://127.0.0.1:5000/img", true));
}

TEST(PictureCache, FilesAreWrittenAsPartialThenMoved) {
    test::TempDir dir;
    const auto path = dir.path() / "x.webp";
    ASSERT_TRUE(ui::writeFileAtomically(path, "bytes"));
    std::ifstream in(path, std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "bytes");
    // A partial file still lying here would mean the bytes were copied rather than moved into
    // place.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.webp.partial"));
    // The missing folder is not created; the write reports false.
    EXPECT_FALSE(ui::writeFileAtomically(dir.path() / "missing" / "y.webp", "bytes"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing" / "y.webp.partial"));
}

TEST(PictureShaping, DecodeCropAndRound) {
    wxImage wide(300, 200);
    // Red fills x 0 to 49, green 50 to 249 and black the rest, so the centred square is exactly
    // the green part.
    for (int x = 0; x < 300; ++x)
        for (int y = 0; y < 200; ++y)
            wide.SetRGB(x, y, x < 50 ? 255 : 0, x >= 50 && x < 250 ? 255 : 0, 0);
    const std::string webp = ui::encodeWebp(wide);
    ASSERT_FALSE(webp.empty());
    const auto photo = ui::decodePhoto(webp, 96);
    // Has to stop the test on failure, since the loop below reads the pixel buffer by index.
    ASSERT_EQ(photo.size, 96);
    // Colour is three bytes a pixel, row by row without padding, and alpha is a separate plane of
    // one byte a pixel. The red byte at the left edge of row y is therefore at y × 96 × 3.
    EXPECT_EQ(photo.rgb.size(), 96u * 96 * 3);
    EXPECT_EQ(photo.alpha.size(), 96u * 96);
    // The centred 200 × 200 square starts at x = 50: no red column survives.
    for (int y = 0; y < 96; ++y)
        EXPECT_LT(photo.rgb[(y * 96) * 3], 40) << y;

    // Source and target are both 40 wide, so no scaling blends the colours and the centre must
    // keep its exact red of 10.
    wxImage square(40, 40);
    square.SetRGB(wxRect(0, 0, 40, 40), 10, 20, 30);
    const wxImage round = ui::roundPhoto(square, 40);
    EXPECT_EQ(round.GetAlpha(20, 20), 255);
    EXPECT_EQ(round.GetAlpha(0, 0), 0);
    EXPECT_EQ(round.GetAlpha(39, 0), 0);
    EXPECT_EQ(round.GetAlpha(0, 39), 0);
    EXPECT_EQ(round.GetAlpha(39, 39), 0);
    EXPECT_EQ(round.GetRed(20, 20), 10);

    const std::string png = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";
    // A picture that cannot be decoded is reported by size 0, whether its bytes are unusable, cut
    // in half or absent.
    EXPECT_EQ(ui::decodePhoto(png, 32).size, 0);
    EXPECT_EQ(ui::decodePhoto(webp.substr(0, webp.size() / 2), 32).size, 0);
    EXPECT_EQ(ui::decodePhoto("", 32).size, 0);
}

TEST(PictureShaping, PicturesDeclaringTooManyPixelsAreRefusedBeforeDecoding) {
    // The small one decodes, so the huge one would too: a 28-byte file for 268 million pixels.
    const std::string smallWebp = test::solidLosslessWebp(64, 48);
    EXPECT_EQ(ui::decodePhoto(smallWebp, 32).size, 32);
    EXPECT_TRUE(ui::decodeWebp(smallWebp).IsOk());
    const std::string hugeWebp = test::solidLosslessWebp(16383, 16383);
    // So few bytes would pass a limit on file size; only the declared width and height give the
    // picture away.
    EXPECT_LT(hugeWebp.size(), 64u);
    EXPECT_FALSE(ui::decodeWebp(hugeWebp).IsOk());

    const struct {
        const char* what;
        std::string bytes;
    } huge[] = {
        {"WebP", hugeWebp},
        {"PNG", test::pngDeclaring(16383, 16383)},
        {"JPEG", test::jpegDeclaring(16383, 16383)},
    };
    // Reading the size, judging it and refusing to decode are checked one by one, so a failure
    // shows which step broke for which format.
    for (const auto& c : huge) {
        const auto declared = ui::declaredPictureSize(c.bytes);
        ASSERT_TRUE(declared) << c.what;
        EXPECT_EQ(declared->width, 16383u) << c.what;
        EXPECT_EQ(declared->height, 16383u) << c.what;
        EXPECT_FALSE(ui::pictureSizeAllowed(*declared)) << c.what;
        EXPECT_EQ(ui::decodePhoto(c.bytes, 96).size, 0) << c.what;
    }
}

TEST(PictureShaping, DeclaredSizesAndTheirCaps) {
    // Two caps apply. 2048 × 2048 and 8192 × 512 both come to 4194304 pixels and pass, while 2049
    // × 2048 is over. 8193 × 1 has few pixels but too long a side.
    EXPECT_TRUE(ui::pictureSizeAllowed({2048, 2048}));
    EXPECT_TRUE(ui::pictureSizeAllowed({8192, 512}));
    EXPECT_FALSE(ui::pictureSizeAllowed({2049, 2048}));
    EXPECT_FALSE(ui::pictureSizeAllowed({8193, 1}));
    EXPECT_FALSE(ui::pictureSizeAllowed({0, 10}));
    // Multiplied in 32 bits these sides would wrap round to 1 and look tiny, so the refusal must
    // not depend on such a product.
    EXPECT_FALSE(ui::pictureSizeAllowed({0xFFFFFFFFu, 0xFFFFFFFFu}));

    // Turns the optional size into one text, so a single comparison covers width, height and the
    // case of no size.
    const auto size = [](const std::string& bytes) {
        const auto d = ui::declaredPictureSize(bytes);
        return d ? std::to_string(d->width) + "x" + std::to_string(d->height) : std::string("none");
    };
    const std::string jpeg = test::jpegDeclaring(640, 480);
    EXPECT_EQ(size(jpeg), "640x480");
    // A height with the top bit set must come back as a large unsigned number, not a negative one.
    // Reading only reports what the header says; the caps are applied separately.
    EXPECT_EQ(size(test::pngDeclaring(3, 0x80000000u)), "3x2147483648");
    EXPECT_EQ(size(test::solidLosslessWebp(7, 5)), "7x5");
    // Damaged headers tell no size and end the scan: a segment length past the end, a zero length,
    // a frame header cut short, a scan before any frame header, or a text.
    EXPECT_EQ(size(jpeg.substr(0, 24)), "none");
    EXPECT_EQ(size(std::string("\xFF\xD8\xFF\xE0\xFF\xFF", 6)), "none");
    // The explicit lengths keep the zero bytes, at which a plain literal would end. A segment
    // length of zero must not be followed, as it cannot even cover its own two bytes.
    EXPECT_EQ(size(std::string("\xFF\xD8\xFF\xE0\x00\x00\xFF\xC0", 8)), "none");
    EXPECT_EQ(size(std::string("\xFF\xD8\xFF\xDA\x00\x08", 6)), "none");
    // 0xFF may be repeated as filler before a JPEG marker, so a long run of it has to be walked
    // through and still end at the last byte.
    EXPECT_EQ(size(std::string("\xFF\xD8", 2) + std::string(100000, '\xFF')), "none");
    // Twenty bytes reach just past the width in a PNG header, so the height is missing.
    EXPECT_EQ(size(test::pngDeclaring(5, 5).substr(0, 20)), "none");
    EXPECT_EQ(size("hello"), "none");
}

TEST(PictureShaping, RefsFromRecordsAndConversations) {
    // The key is the conversation's number in lower-case hex, without prefix or padding: 255
    // becomes "ff". A missing photo becomes an empty address.
    const auto ref = ui::avatarRefOfConversation(0x1f, "Plans", std::nullopt);
    EXPECT_EQ(ref.key, "1f");
    EXPECT_EQ(ref.name, "Plans");
    EXPECT_EQ(ref.photoUrl, "");
    auto withPhoto = ui::avatarRefOfConversation(255, "G", "https://img/x");
    EXPECT_EQ(withPhoto.key, "ff");
    EXPECT_EQ(ui::withoutPhoto(withPhoto).photoUrl, "");
    // `withoutPhoto` returns a changed copy and leaves its argument alone; the two differ only
    // because equality takes the photo address into account.
    EXPECT_NE(ui::withoutPhoto(withPhoto), withPhoto);
}

} // namespace sonvela::format
