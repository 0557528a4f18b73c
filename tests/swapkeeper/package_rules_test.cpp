/*
 * Tests the rules that decide whether a package entry name or symbolic link is acceptable. Entry
 * names go through checkEntryPath, which yields either split parts or an error whose text names
 * the entry, and reasonOf reduces that to a short reason the tables can compare. Links are judged
 * together instead: LinkPlacement first collects links and paths, and check then gives one verdict
 * for the set.
 */
#include "swapkeeper/package_rules.h"
#include "swapkeeper/text.h"

#include <gtest/gtest.h>

namespace swapkeeper {
namespace {

// Cuts the leading quoted name off the message so that the tables list just the reason. The name
// goes through lenientUtf8 first, because an entry such as "\xFF" is quoted with a replacement
// character. A message without that exact prefix comes back whole.
std::string reasonOf(std::string_view name) {
    const auto result = checkEntryPath(name);
    if (result.ok())
        return "ok";
    const auto& message = result.error().message;
    const auto prefix = "package entry \"" + lenientUtf8(name) + "\" ";
    return message.starts_with(prefix) ? message.substr(prefix.size()) : message;
}

TEST(EntryPath, NamesAreAcceptedOrRefusedWithTheirReason) {
    const std::pair<const char*, const char*> table[] = {
        {"a\\b", "ok"},
        {"dir/", "ok"},
        {"app/.swapkeeper", "ok"},
        {"", "is empty"},
        {"C:/x", "contains ':' (a drive letter or an alternate data stream)"},
        {"file.txt:stream", "contains ':' (a drive letter or an alternate data stream)"},
        {"/etc", "is an absolute path"},
        {"\\\\server\\share", "is an absolute path"},
        {"a//b", "has an empty path component"},
        {"dir//", "has an empty path component"},
        {"a/../b", "climbs with \"..\""},
        {"./a", "climbs with \".\""},
        {"a/.../b", "has a component ending in '.' or a space, which Windows strips"},
        {"a /b", "has a component ending in '.' or a space, which Windows strips"},
        {"a\x01", "contains a control character"},
        {"a?b", "contains '?', which Windows forbids"},
        {"CON", "uses the Windows device name \"CON\""},
        {"dir/Nul .log", "uses the Windows device name \"Nul .log\""},
        {"COM1.tar.gz", "uses the Windows device name \"COM1.tar.gz\""},
        {".SwapKeeper/journal.json", "uses the reserved name .swapkeeper"},
        {"\xFF", "is not valid UTF-8"},
    };
    for (const auto& [name, reason] : table)
        EXPECT_EQ(reasonOf(name), reason) << name;
    EXPECT_EQ(checkEntryPath("a\\b")->parts, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(checkEntryPath("dir/")->folderName);
    EXPECT_EQ(checkEntryPath("/etc").error().kind, ErrorKind::unsafePackage);
}

TEST(EntryPath, LengthAndDepthLimits) {
    EXPECT_EQ(reasonOf(std::string(255, 'a')), "ok");
    EXPECT_EQ(reasonOf(std::string(256, 'a')), "has a component longer than 255 characters");
    // 128 emoji are only 128 code points but 256 UTF-16 units, one over the limit, so counting
    // code points would wrongly accept this name.
    std::string emoji;
    for (int i = 0; i < 128; ++i)
        emoji += "\xF0\x9F\x98\x80";
    EXPECT_EQ(reasonOf(emoji), "has a component longer than 255 characters");
    // One component plus 127 appended ones gives exactly 128 levels, the deepest name accepted.
    std::string deep = "a";
    for (int i = 1; i < 128; ++i)
        deep += "/a";
    EXPECT_EQ(reasonOf(deep), "ok");
    EXPECT_EQ(reasonOf(deep + "/a"), "is nested more than 128 levels deep");
    // Each component is 199 letters and a slash, so the 255 limit stays out of play. The loop
    // stops at 21 * 200 = 4200 bytes and the name is then cut to exactly 4096.
    std::string component(200, 'n');
    component.back() = '/';
    std::string longName;
    while (longName.size() < 4096)
        longName += component;
    longName.resize(4096);
    longName.back() = 'x';
    EXPECT_EQ(reasonOf(longName), "ok");
    // At 4097 bytes the message quotes just the first 64 bytes, so reasonOf couldn't strip its
    // prefix and the full text is compared.
    const auto tooLong = checkEntryPath(longName + "x");
    ASSERT_FALSE(tooLong.ok());
    EXPECT_EQ(tooLong.error().message,
              "package entry \"" + longName.substr(0, 64) + "\" is longer than 4096 bytes");
}

TEST(EntryPath, DeviceNames) {
    for (const char* device : {"LPT\xC2\xB9", "com0", "aux.h", "conin$", "CONOUT$.txt"})
        EXPECT_TRUE(isWindowsDeviceName(device)) << device;
    // The part before the first dot must match a device name entirely: "com" lacks its digit,
    // "com12" has one too many, and "console" merely begins with "con".
    for (const char* plain : {"lpt", "com12", "com", "console", "auxiliary.dll"})
        EXPECT_FALSE(isWindowsDeviceName(plain)) << plain;
}

TEST(LinkPlacement, LinksStayInsideTheBundleAndNothingLiesUnderThem) {
    const auto check = [](std::vector<std::pair<std::string, std::string>> links,
                          std::vector<std::string> paths) {
        // Links and paths are all added before check runs, since a link's verdict can depend on
        // another link or on a path below it.
        LinkPlacement placement;
        for (const auto& [path, target] : links)
            placement.addLink(path, target);
        for (const auto& path : paths)
            placement.addPath(path);
        const auto result = placement.check();
        return result.ok() ? std::string("ok") : result.error().message;
    };
    EXPECT_EQ(check({{"App.app/Contents/Current", "Versions/A"}}, {"App.app/Contents/Versions/A/x"}), "ok");
    // Targets are resolved from the folder holding the link: from App.app/Contents, "../../x"
    // climbs past App.app and ends at a top-level "x".
    EXPECT_EQ(check({{"App.app/Contents/link", "../../x"}}, {}),
              "link \"App.app/Contents/link\" points outside the bundle");
    EXPECT_EQ(check({{"App.app/a", "b"}, {"App.app/b", "a"}}, {}),
              "link \"App.app/a\" resolves through more than 40 links (a loop)");
    EXPECT_EQ(check({{"top", "x"}}, {}), "link \"top\" is not inside the bundle");
    EXPECT_EQ(check({{"App.app/Current", "x"}}, {"App.app/Current/x"}),
              "package entry \"App.app/Current/x\" lies under a symbolic link");
    EXPECT_EQ(check({{"App.app/l", "/etc"}}, {}), "link \"App.app/l\" points to an absolute path");
    EXPECT_EQ(check({{"App.app/l", "a\\b"}}, {}), "link \"App.app/l\" has a target with ':', '\\' or NUL");
    EXPECT_EQ(check({{"App.app/l", "CON"}}, {}),
              "link \"App.app/l\" has a target that uses the Windows device name \"CON\"");
}

} // namespace
} // namespace swapkeeper
