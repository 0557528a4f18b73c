/*
 * Tests the text helpers for UTF-8 checks, conversion, case and path forms. Strict conversions
 * throw on malformed input, while lenient ones put U+FFFD in its place.
 */
#include "swapkeeper/text.h"

#include <gtest/gtest.h>

#include <system_error>

namespace swapkeeper {
namespace {

TEST(Text, Utf8ValidationFollowsTheTable) {
    EXPECT_TRUE(isValidUtf8(""));
    EXPECT_TRUE(isValidUtf8("\xF0\x9F\x98\x80"));
    EXPECT_TRUE(isValidUtf8("plain \xC3\xA9"));
    // These are overlong forms, a surrogate, values above U+10FFFF, a stray continuation byte and
    // a cut-off sequence.
    for (const char* bad : {"\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            "\xF5\x80\x80\x80", "\x80", "\xE2\x82"})
        EXPECT_FALSE(isValidUtf8(bad)) << bad;
}

TEST(Text, LengthsCaseAndComparison) {
    EXPECT_EQ(utf16Length("\xC3\xA9"), 1u);
    EXPECT_EQ(utf16Length("\xF0\x9F\x98\x80"), 2u);
    EXPECT_EQ(utf16Length("abc"), 3u);
    // The literal is split because B and C are hex digits and would extend the \x84 escape. Only
    // ASCII letters are lowered, so the accented capital stays.
    EXPECT_EQ(asciiLower("\xC3\x84"
                         "BC.EXE"),
              "\xC3\x84"
              "bc.exe");
    EXPECT_TRUE(equalsIgnoreCase(u"Path", u"PATH"));
    EXPECT_FALSE(equalsIgnoreCase(u"Path", u"Path "));
}

TEST(Text, StrictConversionsThrowAndLenientOnesReplace) {
    EXPECT_THROW(fromUtf8("\xFF"), std::system_error);
    EXPECT_THROW(toUtf8(std::filesystem::path("\xFF")), std::system_error);
    EXPECT_EQ(utf8ToWide("\xFF"), std::u16string(1, u'\uFFFD'));
    // A lone surrogate has no UTF-8 form, so it becomes the three bytes of U+FFFD.
    EXPECT_EQ(wideToUtf8(std::u16string(1, static_cast<char16_t>(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(wideToUtf8(utf8ToWide("a\xF0\x9F\x98\x80z")), "a\xF0\x9F\x98\x80z");
    EXPECT_EQ(lenientUtf8("a\xFFz"), "a\xEF\xBF\xBDz");
    // Backslashes turn into slashes even where the platform treats them as ordinary characters.
    EXPECT_EQ(genericUtf8(std::filesystem::path("C:\\Program Files\\x")), "C:/Program Files/x");
}

TEST(Text, LongAndPlainFormsAreAbsoluteAndNormal) {
    EXPECT_EQ(longPath("/dir/sub/../file"), "/dir/file");
    // The root keeps its slash, whereas other paths lose a trailing one.
    EXPECT_EQ(longPath("/"), "/");
    EXPECT_EQ(longPath("/a/b/"), "/a/b");
    EXPECT_EQ(plainPath("/a/./b"), "/a/b");
    EXPECT_TRUE(longPath("relative").is_absolute());
}

} // namespace
} // namespace swapkeeper
