/*
 * Checks how the help page is found and opened, which key asks for it, and what the page says. The
 * opening tests replace the command lookup, process start and browser fallback with recorders that
 * give preset answers. The lookup and the process start are then tested for real against a
 * temporary folder. The last tests read the help page from the source tree and compare it with the
 * shortcut table and the settings' tab names.
 */
#include "a11y/recording_announcer.h"
#include "app/help.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "text/shortcut_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/event.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace sonvela::app;
using sonvela::a11y::RecordingAnnouncer;

namespace {

namespace fs = std::filesystem;

/// Sets an environment variable for the test's duration.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        // The old value is copied before setenv runs, because setenv may invalidate the pointer
        // getenv returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name has to outlive this object, as a string literal does.
    const char* m_name;
    // Empty means the variable was not set, which differs from being set to an empty string; the
    // destructor then removes it again.
    std::optional<std::string> m_old;
};

class HelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The space in the folder name makes the address need escaping.
        folder = dir.path() / "Sonvela App";
        fs::create_directories(folder);
    }
    void placeHelp() { std::ofstream(folder / "help.html") << "<html></html>"; }

    // The lambdas read the fixture's fields when they are called, so a test can change a preset
    // answer before openHelp runs, and the fixture must outlive the seams.
    HelpSeams seams() {
        HelpSeams s;
        s.folder = folder;
        s.command = [this](const std::string& url) {
            askedUrl = url;
            return command;
        };
        s.start = [this](const std::vector<std::string>& argv) {
            started.push_back(argv);
            return startWorks;
        };
        s.fallback = [this](const std::string& url) {
            fallbackUrl = url;
            return fallbackWorks;
        };
        return s;
    }

    wxInitializer init;
    sonvela::test::TempDir dir;
    fs::path folder;
    RecordingAnnouncer announcer;
    std::vector<std::string> command = {"xdg-open", "<url>"};
    bool startWorks = true;
    bool fallbackWorks = true;
    std::optional<std::string> askedUrl;
    std::optional<std::string> fallbackUrl;
    std::vector<std::vector<std::string>> started;
};

TEST_F(HelpTest, MissingFileIsSpokenAndNothingStarts) {
    // No help file was placed. Its absence is found before the opener is looked up, so none of the
    // three seams is called.
    openHelp(announcer, seams());
    ASSERT_EQ(announcer.spoken.size(), 1u);
    EXPECT_EQ(announcer.spoken[0].text, "The help is missing. Reinstalling Sonvela puts it back.");
    EXPECT_EQ(announcer.spoken[0].mode, sonvela::a11y::kInterrupt);
    EXPECT_FALSE(askedUrl);
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(fallbackUrl);
}

TEST_F(HelpTest, PresentFileOpensInTheBrowserByItsFileAddress) {
    placeHelp();
    openHelp(announcer, seams());
    // The space becomes %20 while the slashes stay. The temporary path goes in as it is, so the
    // test relies on it holding no character that needs escaping.
    const std::string expected = "file://" + dir.path().string() + "/Sonvela%20App/help.html";
    EXPECT_EQ(askedUrl, expected);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], command);
    EXPECT_FALSE(fallbackUrl);
    EXPECT_TRUE(announcer.spoken.empty());
}

// The check asks whether the path exists, not whether it is a regular file.
TEST_F(HelpTest, AFolderNamedLikeTheFileCountsAsPresent) {
    fs::create_directories(folder / "help.html");
    openHelp(announcer, seams());
    EXPECT_EQ(started.size(), 1u);
    EXPECT_TRUE(announcer.spoken.empty());
}

// The steps run in order: look up the opener, start it if there is one, and use the fallback if
// there was none or it failed. Speech comes last. For "opener fails", the start is tried, the
// fallback works, and nothing is said.
TEST_F(HelpTest, FallsBackToTheDefaultBrowserAndSpeaksOnlyWhenThatFailsToo) {
    placeHelp();
    const struct {
        const char* name;
        bool haveCommand;
        bool startWorks;
        bool fallbackWorks;
        bool startTried;
        bool fallbackTried;
        bool failureSpoken;
    } cases[] = {
        {"no opener", false, true, true, false, true, false},
        {"opener fails", true, false, true, true, true, false},
        {"everything fails", true, false, false, true, true, true},
        {"no opener, fallback fails", false, true, false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        command = c.haveCommand ? std::vector<std::string>{"xdg-open", "<url>"} : std::vector<std::string>{};
        startWorks = c.startWorks;
        fallbackWorks = c.fallbackWorks;
        started.clear();
        fallbackUrl.reset();
        announcer.spoken.clear();
        openHelp(announcer, seams());
        EXPECT_EQ(!started.empty(), c.startTried);
        EXPECT_EQ(fallbackUrl.has_value(), c.fallbackTried);
        if (fallbackUrl) {
            // The fallback must be given the same address the opener was looked up for.
            EXPECT_EQ(*fallbackUrl, askedUrl);
        }
        if (c.failureSpoken) {
            ASSERT_EQ(announcer.spoken.size(), 1u);
            EXPECT_EQ(announcer.spoken[0].text, "Couldn't open the help in a web browser. The help file is " +
                                                    (folder / "help.html").string() + ".")
                << "without a browser the member learns where the file is";
            EXPECT_EQ(announcer.spoken[0].mode, sonvela::a11y::kInterrupt);
        } else {
            EXPECT_TRUE(announcer.spoken.empty());
        }
    }
}

TEST_F(HelpTest, BrowserCommandIsTheDesktopOpenerWhenOnPath) {
    const auto bin = dir.path() / "bin";
    fs::create_directories(bin);
    {
        // The folder exists but is still empty, so the lookup finds nothing. The inner scope
        // restores PATH before the next part sets it again.
        ScopedEnv path("PATH", bin.string());
        EXPECT_TRUE(browserCommand("file:///x").empty()) << "no opener on PATH";
    }
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\n";
    ::chmod((bin / "xdg-open").c_str(), 0755);
    // The first entry doesn't exist, so the search has to go on to the second. The file there was
    // made executable above.
    ScopedEnv path("PATH", "/nonexistent:" + bin.string());
    // The address is one argument of its own: nothing in it reaches a shell.
    EXPECT_EQ(browserCommand("file:///a b;rm -rf x"),
              (std::vector<std::string>{"xdg-open", "file:///a b;rm -rf x"}));
}

TEST_F(HelpTest, StartProcessRunsTheProgramWithoutAShell) {
    // A shell would split this name at the spaces and the semicolon; as a single argument it
    // becomes one file with exactly this name.
    const auto made = dir.path() / "made; not a command";
    EXPECT_TRUE(startProcess({"touch", made.string()}));
    // startProcess doesn't wait for the program to finish, so the file is polled for, with a limit
    // that ends the test if it never appears.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(made) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(fs::exists(made)) << "the argument reached the program whole";

    // A program that can't be found is reported to the caller as false, and so is an empty
    // argument list.
    EXPECT_FALSE(startProcess({"sonvela-no-such-program-here"}));
    EXPECT_FALSE(startProcess({}));
}

TEST_F(HelpTest, TheStartedProgramHoldsNoneOfOurFiles) {
    // A descriptor left open across exec, as libraries' sockets and files often are.
    const int held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // Opened without O_CLOEXEC, the descriptor would pass through exec by default, so startProcess
    // has to keep it from the child. It is closed here only after the child has answered.
    ASSERT_GE(held, 0);
    const auto answer = dir.path() / "answer";
    // The script writes its answer under one name and then renames it, so once this file appears
    // its content is complete.
    const auto written = dir.path() / "answer.done";
    // On Linux /proc/self/fd lists the descriptors of the process that looks, so the shell tests
    // its own table for the inherited number.
    const std::string script = "if [ -e /proc/self/fd/" + std::to_string(held) +
                               " ]; then echo held; else echo closed; fi > '" + answer.string() + "'; mv '" +
                               answer.string() + "' '" + written.string() + "'";
    EXPECT_TRUE(startProcess({"sh", "-c", script}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(written) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::close(held);
    std::string result;
    std::ifstream(written) >> result;
    EXPECT_EQ(result, "closed");
}

// Each modifier is tried alone with F1, and another function key without any, so each reason to
// refuse is tested separately.
TEST(HelpKey, OnlyPlainF1OpensTheHelp) {
    const struct {
        int key;
        bool alt, ctrl, shift, meta;
        bool help;
    } cases[] = {
        {WXK_F1, false, false, false, false, true}, {WXK_F1, true, false, false, false, false},
        {WXK_F1, false, true, false, false, false}, {WXK_F1, false, false, true, false, false},
        {WXK_F1, false, false, false, true, false}, {WXK_F2, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = c.key;
        event.SetAltDown(c.alt);
        event.SetControlDown(c.ctrl);
        event.SetShiftDown(c.shift);
        event.SetMetaDown(c.meta);
        EXPECT_EQ(isHelpKey(event), c.help) << c.key << c.alt << c.ctrl << c.shift << c.meta;
    }
}

} // namespace

namespace {

// A key that no menu shows is found only where the member reads: each is named in the help with what
// it does (the Shortcuts page lists the same table).
TEST(HelpText, NamesEveryKeyOfOnePlace) {
    std::ifstream file(sonvela::test::sourcePath("src/app/help.html"));
    ASSERT_TRUE(file);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string html((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // An empty table would let the loop below pass without checking anything.
    ASSERT_FALSE(sonvela::format::placeShortcuts().empty());
    for (const auto& key : sonvela::format::placeShortcuts()) {
        // The match stops after the command, so the help may add words in that cell, but the
        // markup before it has to be exactly this.
        const std::string row =
            "<tr><td><kbd>" + std::string(key.accelerator) + "</kbd></td><td>" + std::string(key.command);
        EXPECT_NE(html.find(row), std::string::npos) << "the help lacks " << row;
    }
}

TEST(HelpText, EverySettingsPageItNamesIsOneTheSettingsHave) {
    std::ifstream file(sonvela::test::sourcePath("src/app/help.html"));
    ASSERT_TRUE(file) << "the help page is in the checkout";
    const std::string html((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The settings dialog's tabs, as the member sees them.
    const std::vector<std::string> tabs{"Account",       "Blocked people", "Audio",  "Hangouts", "Games",
                                        "Announcements", "Sounds",         "Window", "Shortcuts"};
    // Captures a capitalised word and, if there is one, a lower-case word after it, so "Blocked
    // people page of the settings" yields "Blocked people".
    const std::regex named(R"(([A-Z][A-Za-z]*(?: [a-z]+)?) page of the settings)");
    int found = 0;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), named); it != std::sregex_iterator();
         ++it) {
        ++found;
        std::string page = (*it)[1];
        // "on the Blocked people page": the words before a page's name belong to the sentence.
        const bool known = std::any_of(tabs.begin(), tabs.end(), [&](const std::string& tab) {
            // Compares only the end of the captured words. The length check comes first because
            // the subtraction is unsigned: "Audio" against "Blocked people" would be 5 less 14 and
            // wrap to a huge position.
            return page.size() >= tab.size() && page.compare(page.size() - tab.size(), tab.size(), tab) == 0;
        });
        EXPECT_TRUE(known) << "the help sends the member to a \"" << page << "\" page the settings lack";
    }
    // Guards against a pattern that no longer matches the help's wording, with which the loop
    // would check nothing.
    EXPECT_GE(found, 2) << "the help names the Shortcuts and Sounds pages";
}

} // namespace
