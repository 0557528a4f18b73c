#include "platform/key_grabber.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

using namespace sonvela::platform;

namespace {

// X keysyms of the keys used here.
constexpr std::uint32_t kF8 = 0xffc5;
constexpr std::uint32_t kF9 = 0xffc6;
constexpr std::uint32_t kLetterK = 0x6b;

/// Collects the ids the grabber reports from its thread.
class Presses {
public:
    KeyGrabber::Pressed sink() {
        return [this](int id) {
            std::lock_guard guard(m_lock);
            m_ids.push_back(id);
            m_changed.notify_all();
        };
    }
    /// Waits until `count` presses arrived or the deadline passed; the ids so far.
    std::vector<int> waitFor(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock guard(m_lock);
        m_changed.wait_for(guard, limit, [&] { return m_ids.size() >= count; });
        return m_ids;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<int> m_ids;
};

bool typeKeys(const std::string& keys) {
    const std::string command = "xdotool key --clearmodifiers " + keys;
    return std::system(command.c_str()) == 0;
}

class KeyGrabberTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x11DisplayAvailable())
            GTEST_SKIP() << "no X display";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool is not installed";
    }
};

} // namespace

TEST(KeyGrabberOpen, NoDisplayGivesNoGrabber) {
    EXPECT_EQ(openX11KeyGrabber([](int) {}, ":97"), nullptr); // no server answers there
}

// Run with DISPLAY empty by its own CTest entry (a Wayland-only or headless session).
TEST(KeyGrabberOpen, WithoutDisplayNothingIsAvailable) {
    const char* display = std::getenv("DISPLAY");
    if (display && *display)
        GTEST_SKIP() << "runs where DISPLAY is empty";
    EXPECT_FALSE(x11DisplayAvailable());
    EXPECT_EQ(openX11KeyGrabber([](int) {}), nullptr);
}

TEST_F(KeyGrabberTest, GrabbedCombinationReachesItsIdUntilReleased) {
    Presses presses;
    auto grabber = openX11KeyGrabber(presses.sink());
    ASSERT_NE(grabber, nullptr);
    ASSERT_TRUE(grabber->grab(0xB003, kGrabCtrl | kGrabAlt | kGrabShift, kF9));
    ASSERT_TRUE(grabber->grab(0xB005, kGrabSuper, kF8));

    ASSERT_TRUE(typeKeys("ctrl+alt+shift+F9"));
    EXPECT_EQ(presses.waitFor(1), std::vector<int>{0xB003});
    // The same key with fewer modifiers is not the combination.
    ASSERT_TRUE(typeKeys("ctrl+alt+F9 super+F8"));
    EXPECT_EQ(presses.waitFor(2), (std::vector<int>{0xB003, 0xB005}));

    grabber->release(0xB003);
    ASSERT_TRUE(typeKeys("ctrl+alt+shift+F9 super+F8"));
    EXPECT_EQ(presses.waitFor(3), (std::vector<int>{0xB003, 0xB005, 0xB005}));
}

TEST_F(KeyGrabberTest, CombinationHeldElsewhereIsRefused) {
    Presses first, second;
    auto holder = openX11KeyGrabber(first.sink());
    auto other = openX11KeyGrabber(second.sink());
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(other, nullptr);
    const int mods = kGrabCtrl | kGrabAlt | kGrabShift;

    ASSERT_TRUE(holder->grab(1, mods, kLetterK));
    EXPECT_FALSE(other->grab(7, mods, kLetterK)) << "another connection holds it";
    EXPECT_FALSE(holder->grab(2, mods, kLetterK)) << "another id of the same grabber holds it";
    EXPECT_FALSE(holder->grab(3, mods, 0)) << "no key";

    // A refused grab leaves nothing behind: once the holder lets go, the other gets it whole.
    holder.reset();
    ASSERT_TRUE(other->grab(7, mods, kLetterK));
    ASSERT_TRUE(typeKeys("ctrl+alt+shift+k"));
    EXPECT_EQ(second.waitFor(1), std::vector<int>{7});
    EXPECT_TRUE(first.waitFor(1, std::chrono::milliseconds(0)).empty());
}

TEST_F(KeyGrabberTest, RegrabbingAnIdMovesItsCombination) {
    Presses presses;
    auto grabber = openX11KeyGrabber(presses.sink());
    ASSERT_NE(grabber, nullptr);
    const int mods = kGrabCtrl | kGrabAlt | kGrabShift;
    ASSERT_TRUE(grabber->grab(4, mods, kF8));
    ASSERT_TRUE(grabber->grab(4, mods, kF9));
    // F8 is free again for someone else.
    Presses others;
    auto other = openX11KeyGrabber(others.sink());
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->grab(1, mods, kF8));
    ASSERT_TRUE(typeKeys("ctrl+alt+shift+F9"));
    EXPECT_EQ(presses.waitFor(1), std::vector<int>{4});
}
