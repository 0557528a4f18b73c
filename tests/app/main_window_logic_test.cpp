/*
 * Checks the main window's decisions as plain functions and small state holders, with no window,
 * tray or network made. Most tests run a table: a row gives the input and the expected result, and
 * its name or label is printed when it fails. Close requests go through decideClose and then the
 * texts that tell the way back; sign-in, live-update, hangout and player changes go through the
 * status texts. Menus are built as data, filtered by command id and turned into text by describe
 * for comparison. LiveUpdatesWords and GeneralStatus carry state from call to call, so the order
 * of calls in their tests matters.
 */
#include "app/close_policy.h"
#include "app/menu_model.h"
#include "app/status_texts.h"
#include "context/command_ids.h"
#include "kit/keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace sonvela::app;
using sonvela::auth::AuthState;

namespace {

// One row of the close table. An empty store means the decision must leave the stored choice
// alone; an empty answer is what a cancelled question returns.
struct CloseCase {
    const char* name;
    // Filled by position in the rows: whether the close can be refused, whether exit was asked
    // for, the stored choice, and whether there is a tray. Two neighbouring flags are both bool,
    // so swapping them would still compile.
    CloseRequest request;
    std::optional<CloseAnswer> answer;
    // Whether the question may be put at all, checked apart from the step because a needless
    // question could still end in the right step.
    bool asks;
    CloseStep step;
    std::optional<CloseAction> store;
};

TEST(ClosePolicy, DecidesEveryStoredChoiceWithAndWithoutATray) {
    // The first flag means keep running, the second means remember the answer. Only the second may
    // lead to a stored choice.
    const auto keep = CloseAnswer{true, false};
    const auto keepForever = CloseAnswer{true, true};
    const auto exitForever = CloseAnswer{false, true};
    // The rows cover two fallbacks. Without a tray, keeping the program running means Minimise
    // instead of Hide: Ask, no tray and the answer keep gives a question, Minimise and nothing
    // stored. A close that can't be refused, or one where exit was asked for, gives Exit without a
    // question, even when the stored choice is Ask or Tray.
    const std::vector<CloseCase> cases = {
        {"tray, tray there", {true, false, CloseAction::Tray, true}, {}, false, CloseStep::Hide, {}},
        {"tray, no tray", {true, false, CloseAction::Tray, false}, {}, false, CloseStep::Minimise, {}},
        {"exit", {true, false, CloseAction::Exit, true}, {}, false, CloseStep::Exit, {}},
        {"ask, cancelled", {true, false, CloseAction::Ask, true}, std::nullopt, true, CloseStep::Cancel, {}},
        {"ask, keep running", {true, false, CloseAction::Ask, true}, keep, true, CloseStep::Hide, {}},
        {"ask, keep running, no tray",
         {true, false, CloseAction::Ask, false},
         keep,
         true,
         CloseStep::Minimise,
         {}},
        {"ask, keep running, remembered",
         {true, false, CloseAction::Ask, true},
         keepForever,
         true,
         CloseStep::Hide,
         CloseAction::Tray},
        {"ask, exit, remembered",
         {true, false, CloseAction::Ask, false},
         exitForever,
         true,
         CloseStep::Exit,
         CloseAction::Exit},
        {"exit asked for: tray is not used",
         {true, true, CloseAction::Tray, true},
         {},
         false,
         CloseStep::Exit,
         {}},
        {"exit asked for: no question", {true, true, CloseAction::Ask, true}, {}, false, CloseStep::Exit, {}},
        {"close that cannot be vetoed",
         {false, false, CloseAction::Ask, true},
         {},
         false,
         CloseStep::Exit,
         {}},
    };
    for (const auto& c : cases) {
        bool asked = false;
        // The question is passed as a callback so that decideClose can skip it. In the rows that
        // must not ask, the callback would return an empty answer, and the flag shows whether it
        // ran.
        const auto decision = decideClose(c.request, [&] {
            asked = true;
            return c.answer;
        });
        EXPECT_EQ(asked, c.asks) << c.name;
        EXPECT_EQ(decision.step, c.step) << c.name;
        EXPECT_EQ(decision.store, c.store) << c.name;
    }
}

// The first text argument is the show/hide hotkey, empty when there is none. A hotkey takes the
// place of the icon or the task bar button as the way back, since one clear way is enough to say.
TEST(ClosePolicy, TextsNameTheWayBack) {
    EXPECT_EQ(
        closeQuestionText({}, true),
        "Keep Sonvela running in the tray when you close its window? A hangout and anything playing keep "
        "going, and its icon in the notification area brings it back.");
    // Only the part that changes with the hotkey is searched for; the full sentence is pinned once
    // above.
    EXPECT_NE(closeQuestionText("Ctrl+Alt+H", true).find("and Ctrl+Alt+H brings it back."),
              std::string::npos);
    EXPECT_NE(closeQuestionText({}, false).find("its button on the task bar"), std::string::npos);

    EXPECT_EQ(hiddenText(true, {}, true),
              "Sonvela is still running in the tray. Its icon in the notification area brings it back.");
    EXPECT_EQ(hiddenText(true, "Ctrl+Alt+H", true),
              "Sonvela is still running in the tray. Ctrl+Alt+H brings it back.");
    // With the first flag false, hiddenText gives the bare words and no way back. hideAnnouncement
    // is the one that adds it for a hide from the menu.
    EXPECT_EQ(hiddenText(false, {}, true), "Sonvela hidden");
    // Without a notification area nothing claims the window went there.
    EXPECT_EQ(hiddenText(true, {}, false).find("tray"), std::string::npos);
    EXPECT_EQ(hiddenText(true, "Ctrl+Alt+H", false),
              "Sonvela is still running, minimised. Ctrl+Alt+H brings it back.");

    // A hide from the menu says the way back as well as a close does.
    EXPECT_EQ(hideAnnouncement(false, "Ctrl+Alt+Shift+S", true),
              "Sonvela hidden. Ctrl+Alt+Shift+S brings it back.");
    EXPECT_EQ(hideAnnouncement(false, {}, true),
              "Sonvela hidden. Its icon in the notification area brings it back.");
    EXPECT_EQ(hideAnnouncement(false, {}, false),
              "Sonvela hidden. Its button on the task bar brings it back.");
    // For a close, with the first flag true, both functions must give the same sentence, so the
    // two can't drift apart.
    EXPECT_EQ(hideAnnouncement(true, "Ctrl+Alt+H", true), hiddenText(true, "Ctrl+Alt+H", true));
}

// What a change of sign-in state sets off depends on both ends of it. Going to SignedOut is
// announced and cleaned up only when coming from SignedIn; from Restoring or AwaitingLink just the
// words change, because no session was in use.
TEST(StatusTexts, SignInTransitions) {
    struct Case {
        AuthState previous, now;
        // Empty means the change brings no new status text, as when AwaitingLink begins; that
        // differs from an empty string, which would blank the field.
        std::optional<std::string> status;
        bool announce, cleanup, setup, rebuild;
    };
    const std::vector<Case> cases = {
        {AuthState::SignedIn, AuthState::SignedOut, "Signed out", true, true, false, true},
        {AuthState::Restoring, AuthState::SignedOut, "Signed out", false, false, false, false},
        {AuthState::AwaitingLink, AuthState::SignedOut, "Signed out", false, false, false, false},
        {AuthState::SignedOut, AuthState::Restoring, "Signing in\xE2\x80\xA6", false, false, false, false},
        {AuthState::SignedOut, AuthState::AwaitingLink, std::nullopt, false, false, false, false},
        {AuthState::Restoring, AuthState::SignedIn, "Signed in as ada@example.org", true, false, true, true},
        {AuthState::AwaitingLink, AuthState::SignedIn, "Signed in as ada@example.org", true, false, true,
         true},
    };
    for (const auto& c : cases) {
        // The address is passed in every row, also where it must not show up: "Signed out" and the
        // text for Restoring stay free of it.
        const auto effect = signInEffect(c.previous, c.now, "ada@example.org");
        // The rows have no name, so the numeric values of the two states identify a failing one.
        const auto label =
            std::to_string(static_cast<int>(c.previous)) + "->" + std::to_string(static_cast<int>(c.now));
        EXPECT_EQ(effect.status, c.status) << label;
        EXPECT_EQ(effect.announce, c.announce) << label;
        EXPECT_EQ(effect.signedOutCleanup, c.cleanup) << label;
        EXPECT_EQ(effect.signedInSetup, c.setup) << label;
        EXPECT_EQ(effect.rebuildRoots, c.rebuild) << label;
    }
}

// A session the service refused ends without the member asking: one sentence says so in place of the
// status, and the sign-in dialog is offered. A stored session refused at start is said in its own
// sentence; the start-up opens the dialog.
TEST(StatusTexts, ASessionTheServiceRefusedIsSaidAndOffersTheDialog) {
    const auto ended = signInEffect(AuthState::SignedIn, AuthState::SignedOut, "", true);
    EXPECT_EQ(ended.status, "Signed out");
    EXPECT_TRUE(ended.announce);
    EXPECT_EQ(ended.spoken, kSessionEndedText);
    EXPECT_TRUE(ended.offerSignIn);
    EXPECT_TRUE(ended.signedOutCleanup);

    // Leaving out the last argument means the service refused nothing. The spoken text stays
    // empty, and the table above still expects an announcement for this change, so the status
    // itself is what there is to say.
    const auto asked = signInEffect(AuthState::SignedIn, AuthState::SignedOut, "");
    EXPECT_TRUE(asked.spoken.empty());
    EXPECT_FALSE(asked.offerSignIn);

    // The refusal alone makes this announced: the same change without it, checked below, is
    // silent. There is no cleanup, as the stored session never got as far as SignedIn.
    const auto atStart = signInEffect(AuthState::Restoring, AuthState::SignedOut, "", true);
    EXPECT_TRUE(atStart.announce);
    EXPECT_EQ(atStart.spoken, kStoredSessionEndedText);
    EXPECT_FALSE(atStart.offerSignIn);
    EXPECT_FALSE(atStart.signedOutCleanup);

    const auto unreachable = signInEffect(AuthState::Restoring, AuthState::SignedOut, "");
    EXPECT_FALSE(unreachable.announce);
    EXPECT_TRUE(unreachable.spoken.empty());
}

TEST(StatusTexts, LiveUpdatesFieldRemembersTheFirstConnection) {
    // Passed to the calls below and set by the first one with state 2. State 1 gives an empty text
    // before that and "reconnecting" after it, so these lines can't be reordered.
    bool was = false;
    EXPECT_EQ(liveUpdatesText(1, was, true), "");
    EXPECT_EQ(liveUpdatesText(0, was, false), "");
    EXPECT_EQ(liveUpdatesText(2, was, true), "Live updates on");
    EXPECT_TRUE(was);
    EXPECT_EQ(liveUpdatesText(1, was, true), "Live updates reconnecting\xE2\x80\xA6");
    EXPECT_EQ(liveUpdatesText(0, was, true), "Live updates off");
    // A false last argument empties the field but doesn't reset the flag, which the next line
    // checks.
    EXPECT_EQ(liveUpdatesText(0, was, false), "");
    EXPECT_TRUE(was);
}

TEST(StatusTexts, LosingLiveUpdatesIsSaidOnceAndTheirReturnAfterIt) {
    const std::string on = "Live updates on", off = "Live updates off";
    const std::string again = "Live updates reconnecting\xE2\x80\xA6";
    // In "lost and back" the first "on" is silent, "reconnecting" is silent, "off" is said, the
    // second "off" is not repeated, and the last "on" is said because a loss was. In "a sign-out
    // starts afresh" the empty field clears that memory: the "on" after it counts as a first
    // connection and stays silent, while the next "off" is said again.
    const struct {
        const char* name;
        std::vector<std::string> fields;
        std::vector<std::string> said;
    } cases[] = {
        {"the first connection is no news", {"", on}, {}},
        {"lost and back", {on, again, off, again, off, on}, {off, on}},
        {"reconnecting alone is only shown", {on, again, on, again}, {}},
        {"off before it was ever on", {"", off}, {}},
        {"a sign-out starts afresh", {on, off, "", on, off}, {off, off}},
    };
    for (const auto& c : cases) {
        // Made anew for each row, since what it remembers of earlier fields would otherwise leak
        // into the next case.
        LiveUpdatesWords words;
        std::vector<std::string> said;
        for (const auto& field : c.fields)
            if (const auto sentence = words.onField(field))
                said.push_back(*sentence);
        EXPECT_EQ(said, c.said) << c.name;
    }
}

// State 1 is joining, 2 is in the hangout and 3 is reconnecting; a default status gives an empty
// text. The flags after the title are microphone, muted, hand raised and extra sources.
TEST(StatusTexts, HangoutFieldAndTabLabel) {
    HangoutStatus s{2, "Morning chat", true, false, false, true};
    EXPECT_EQ(hangoutStatusText(s), "In Morning chat, microphone on, extra sources on");
    // The hand is up here too, yet it isn't mentioned: with a microphone the text tells about that
    // instead.
    s = {2, "Morning chat", true, true, true, false};
    EXPECT_EQ(hangoutStatusText(s), "In Morning chat, muted");
    s = {2, "Morning chat", false, false, true, false};
    EXPECT_EQ(hangoutStatusText(s), "In Morning chat, hand raised");
    // The whole status is replaced, so the raised hand from the assignment before doesn't carry
    // over.
    s = {1, "Morning chat"};
    EXPECT_EQ(hangoutStatusText(s), "Joining Morning chat\xE2\x80\xA6");
    s = {3, "Morning chat"};
    EXPECT_EQ(hangoutStatusText(s), "Reconnecting to Morning chat\xE2\x80\xA6");
    EXPECT_EQ(hangoutStatusText({}), "");

    EXPECT_EQ(hangoutsTabLabel({}, 3), "Hangouts (3)");
    EXPECT_EQ(hangoutsTabLabel({}, 0), "Hangouts");
    // A count below one shows no number, so a negative value never reaches the label.
    EXPECT_EQ(hangoutsTabLabel({}, -2), "Hangouts");
    // While in a hangout its title takes the place of the count, even with 3 to show.
    EXPECT_EQ(hangoutsTabLabel({2, "Morning chat"}, 3), "Hangout: Morning chat");
}

TEST(StatusTexts, APlayerMessageLastsOnlyWhileItsTroubleDoes) {
    GeneralStatus status;
    EXPECT_EQ(status.text(), "Signed out");
    // playerPlaying returns whether it removed a player message, so false tells the caller that
    // the text hasn't changed.
    EXPECT_FALSE(status.playerPlaying()) << "nothing to clear";
    status.setSignIn("Signed in as ana@example.org");
    status.setPlayerMessage("Couldn't open the audio output");
    EXPECT_EQ(status.text(), "Couldn't open the audio output");
    EXPECT_TRUE(status.playerPlaying()) << "the trouble ended";
    EXPECT_EQ(status.text(), "Signed in as ana@example.org");
    EXPECT_FALSE(status.playerPlaying());
    status.setPlayerMessage("Finished");
    // Setting the sign-in text drops "Finished" as well, which is why playerPlaying finds nothing
    // to remove two lines on.
    status.setSignIn("Signed out");
    EXPECT_EQ(status.text(), "Signed out") << "a new sign-in state replaces the message";
    EXPECT_FALSE(status.playerPlaying());
}

TEST(StatusTexts, SummaryForScreenReadersReadsTheFilledFieldsAsSentences) {
    // Empty fields are skipped and the rest joined by a space. A full stop is added only where the
    // field has no closing mark: "Live updates off" gets one, while "Restart to update?" and texts
    // ending in an ellipsis or a full stop stay as they are.
    const struct {
        std::vector<std::string> fields;
        std::string summary;
    } cases[] = {
        {{"Signed out", "", "", ""}, "Signed out."},
        {{"", "", "", ""}, ""},
        {{"Signed in as ana@example.org", "In Morning chat, hand raised", "Live updates on", ""},
         "Signed in as ana@example.org. In Morning chat, hand raised. Live updates on."},
        {{"Signing in\xE2\x80\xA6", "", "", "Update ready."}, "Signing in\xE2\x80\xA6 Update ready."},
        {{"", "Joining Morning chat\xE2\x80\xA6", "Live updates off", "Restart to update?"},
         "Joining Morning chat\xE2\x80\xA6 Live updates off. Restart to update?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statusLineSummary(c.fields), c.summary);
}

// Writes a menu as one line per item, so a whole menu compares as a single string and a failure
// shows the text of both. Submenus recurse between a bracketed title and "[/]".
std::string describe(const std::vector<MenuItemSpec>& items) {
    std::string out;
    for (const auto& item : items) {
        switch (item.kind) {
        case MenuItemKind::Separator:
            out += "-\n";
            // Continues the loop over the items, not the switch: separators and submenus are
            // already written and must not reach the line with the id below. Check and radio items
            // break instead, so their prefix comes before that line.
            continue;
        case MenuItemKind::Submenu:
            out += "[" + item.label + "]\n" + describe(item.children) + "[/]\n";
            continue;
        case MenuItemKind::Check:
            out += "check ";
            break;
        case MenuItemKind::Radio:
            out += "radio ";
            break;
        case MenuItemKind::Normal:
            break;
        }
        out += std::to_string(item.id) + " " + item.label +
               (item.accelerator.empty() ? "" : " = " + item.accelerator) + "\n";
    }
    return out;
}

TEST(MenuModel, MenuBarHoldsEveryItemInOrder) {
    // The 15 is the skip length in seconds and comes back in the labels "Back 15 seconds" and
    // "Forward 15 seconds".
    const auto menus = mainMenus(MenuLabels{15});
    std::vector<std::string> titles;
    for (const auto& m : menus)
        titles.push_back(m.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&View", "&Go", "&Player", "H&angout", "&Help"}));

    // The ids are written as numbers on purpose of the comparison: a command that is renumbered,
    // moved or given another key fails here even if its label stays the same.
    EXPECT_EQ(describe(menus[0].items),
              "6002 &New voxlet\xE2\x80\xA6 = ctrl+n\n"
              "6003 New &conversation\xE2\x80\xA6 = ctrl+shift+n\n-\n"
              "5022 &Settings\xE2\x80\xA6 = ctrl+comma\n6054 &Hide window\n-\n"
              "6001 Sign &in\xE2\x80\xA6\n6004 Sign &out\n-\n5006 E&xit = ctrl+q\n");
    EXPECT_EQ(describe(menus[1].items),
              "6056 &Home = ctrl+1\n6057 &Messages = ctrl+2\n6058 H&angouts = ctrl+3\n"
              "6059 &Notifications = ctrl+4\n-\n6006 &Refresh = f5\n"
              "6007 Re&verse order = ctrl+shift+o\n");
    EXPECT_EQ(describe(menus[2].items),
              "6005 &Back = alt+left\n-\n6010 Your &profile = ctrl+u\n6011 B&ookmarks = ctrl+b\n"
              "6012 P&laylists = ctrl+l\n6013 &Games = ctrl+g\n6014 B&ubbles = ctrl+shift+b\n"
              "6015 &Follow requests\n6016 &Search\xE2\x80\xA6 = ctrl+f\n-\n6008 &Next region = f6\n"
              "6009 P&revious region = shift+f6\n");
    EXPECT_EQ(
        describe(menus[3].items),
        "6017 &Play or pause = ctrl+p\n6018 S&top = ctrl+period\n6019 Back 15 seconds = alt+shift+left\n"
        "6020 Forward 15 seconds = alt+shift+right\n6022 P&revious in queue = alt+shift+pageup\n"
        "6021 &Next in queue = alt+shift+pagedown\n6023 Volume &up = alt+shift+up\n"
        "6024 Volume &down = alt+shift+down\n6025 &What's playing = ctrl+shift+w\n-\n"
        "6026 &Faster = alt+period\n6027 &Slower = alt+comma\n[Sp&eed]\n"
        "radio 6028 0.5\xC3\x97\nradio 6029 0.75\xC3\x97\nradio 6030 1\xC3\x97\nradio 6031 1.25\xC3\x97\n"
        "radio 6032 1.5\xC3\x97\nradio 6033 1.75\xC3\x97\nradio 6034 2\xC3\x97\n[/]\n");
    EXPECT_EQ(
        describe(menus[4].items),
        "6035 &Mute or unmute microphone = ctrl+shift+m\n6036 Raise or lower &hand = ctrl+shift+h\n"
        "6037 &Who's speaking = ctrl+shift+s\n-\ncheck 6038 &Spatial audio\n"
        "6044 Hangout volume &up = ctrl+shift+up\n6045 Hangout volume &down = ctrl+shift+down\n"
        "check 6040 Show mi&xer = ctrl+shift+x\ncheck 6041 Send ex&tra sources = ctrl+shift+e\n"
        "6042 Start a &game\xE2\x80\xA6\n6043 Game ta&ble = ctrl+shift+g\n6039 &Audio "
        "settings\xE2\x80\xA6\n-\n"
        "6046 &New hangout\xE2\x80\xA6\n6047 Ed&it hangout\xE2\x80\xA6\n6048 &Leave hangout = ctrl+shift+l\n"
        "6049 &End hangout\xE2\x80\xA6\n");
    EXPECT_EQ(describe(menus[5].items), "6050 Sonvela &help = f1\n6051 Send a &report\xE2\x80\xA6\n"
                                        "6052 Check for &updates\xE2\x80\xA6\n6053 &Licences\xE2\x80\xA6\n"
                                        "5014 &About Sonvela\n");
}

TEST(MenuModel, EveryAcceleratorParsesAndNoneIsTakenTwice) {
    // Keys are compared as parsed flags and key code, not as text, so two spellings of one key
    // would still count as taken twice.
    std::vector<std::pair<int, int>> seen;
    // A std::function captured by reference, because the lambda has to call itself for submenus.
    std::function<void(const std::vector<MenuItemSpec>&)> walk = [&](const std::vector<MenuItemSpec>& items) {
        for (const auto& item : items) {
            // Comes before the check for an empty key: a submenu has no key of its own, and its
            // children would be passed over otherwise.
            walk(item.children);
            if (item.accelerator.empty())
                continue;
            const auto spec = kit::parseAccelerator(item.accelerator);
            // Must stop here on failure, as the next line reads the parsed value. It leaves only
            // the current call of walk; the callers go on with their own items.
            ASSERT_TRUE(spec) << item.accelerator;
            const std::pair<int, int> key{spec->flags, spec->keyCode};
            EXPECT_EQ(std::count(seen.begin(), seen.end(), key), 0) << item.accelerator;
            seen.push_back(key);
        }
    };
    for (const auto& menu : mainMenus())
        walk(menu.items);
    // By menu: File 4, View 6, Go 9, Player 11, Hangout 9 and Help 1. Adding or removing a key
    // means changing this number, and it also proves that the walk reached the items.
    EXPECT_EQ(seen.size(), 40u); // every item with a key in the tables above
}

TEST(MenuModel, OnlyAvailableCommandsStayWithoutStraySeparators) {
    // Chosen to leave gaps: File loses its first group and so its first separator, Go keeps one
    // item ahead of its separators, and Player keeps a single speed, the third, with id 6028 + 2 =
    // 6030.
    const std::vector<int> available = {cmd::kHideWindow, cmd::kSignIn, cmd::kExit, cmd::kBack,
                                        cmd::kSpeedFirst + 2};
    const auto menus = availableMenus(mainMenus(), [&](int id) {
        return std::find(available.begin(), available.end(), id) != available.end();
    });
    // An ASSERT, because the lines below index the three menus.
    ASSERT_EQ(menus.size(), 3u); // File, Go, Player: View, Hangout and Help are left empty
    EXPECT_EQ(describe(menus[0].items),
              "6054 &Hide window\n-\n6001 Sign &in\xE2\x80\xA6\n-\n5006 E&xit = ctrl+q\n");
    EXPECT_EQ(menus[1].title, "&Go");
    EXPECT_EQ(describe(menus[1].items), "6005 &Back = alt+left\n");
    // One remaining child is enough to keep the submenu around it, and the separator that stood
    // before the speed items is gone.
    EXPECT_EQ(describe(menus[2].items), "[Sp&eed]\nradio 6030 1\xC3\x97\n[/]\n");
    // With no command available nothing may remain, neither separators nor the Speed submenu
    // without its children.
    EXPECT_TRUE(availableMenus(mainMenus(), [](int) { return false; }).empty());
}

} // namespace
