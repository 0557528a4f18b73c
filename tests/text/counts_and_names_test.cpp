// Counts read with nouns that agree with them, a conversation without a title is named by the people
// in it, a reaction says which one was set, and names and rows from the service are cut to a length
// that lays out.
#include "text/composer_text.h"
#include "text/conversation_text.h"
#include "text/length_limits.h"
#include "text/people_text.h"
#include "text/voxlet_text.h"

#include <gtest/gtest.h>

namespace sonvela::format {
namespace {

using sdk::models::ConversationListItem;
using sdk::models::ConversationUser;

// In countOfTotal the noun follows the total and not the first number, so 1 of 2 still takes
// "bubbles". countNoun forms its plural by adding an s, which is why people have a function of
// their own and countOfTotal is handed both forms. The import sentences follow the limit in the
// same way: "1 of 1 import".
TEST(CountTexts, NounsAgreeWithTheirCounts) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases{
        {countNoun(1, "playlist"), "1 playlist"},
        {countNoun(0, "playlist"), "0 playlists"},
        {countNoun(2, "playlist"), "2 playlists"},
        {peopleCount(1) + " found", "1 person found"},
        {peopleCount(3) + " found", "3 people found"},
        {countOfTotal(1, 1, "voxlet", "voxlets"), "1 of 1 voxlet"},
        {countOfTotal(8, 12, "voxlet", "voxlets"), "8 of 12 voxlets"},
        {countOfTotal(1, 1, "person", "people"), "1 of 1 person"},
        {countOfTotal(1, 2, "bubble", "bubbles"), "1 of 2 bubbles"},
        {countNoun(1, "more notification"), "1 more notification"},
        {countNoun(4, "more notification"), "4 more notifications"},
        {countNoun(1, "older message"), "1 older message"},
        {countNoun(1, "older comment"), "1 older comment"},
        {importLimitText(1, 0, std::nullopt, TimePoint{}), "1 of 1 import left today."},
        {importLimitText(5, 2, std::nullopt, TimePoint{}), "3 of 5 imports left today."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, c.expected);
}

// The id is built from username before that string is moved into the record; swapping the two
// lines would build it from a moved-from string.
ConversationUser user(std::string username, std::optional<std::string> fullName) {
    ConversationUser user;
    user.user_id = "id-" + username;
    user.username = std::move(username);
    user.full_name = std::move(fullName);
    return user;
}

// The name is looked for in steps: a title that is not blank, then the other people, each by full
// name or else by username, and last a fixed phrase that depends on the type. Blank means empty or
// only spaces, so a title of "  " falls through to the people. Titles are trimmed before they are
// shown.
TEST(ConversationNames, AnUntitledConversationIsNamedByThePeopleInIt) {
    struct Case {
        const char* why;
        std::string type;
        std::string title;
        std::vector<ConversationUser> others;
        std::string name;
    };
    const std::vector<Case> cases{
        {"a direct conversation reads as the other person, as its page does",
         "direct",
         "",
         {user("mina", "Mina Castellanos")},
         "Mina Castellanos"},
        {"without a full name, the username", "direct", "  ", {user("jonas.b", std::nullopt)}, "jonas.b"},
        {"a blank full name gives way to the username", "direct", "", {user("noor", " ")}, "noor"},
        {"a title wins", "direct", " Book talk ", {user("mina", "Mina Castellanos")}, "Book talk"},
        {"an untitled group lists its people",
         "group",
         "",
         {user("kwame", "Kwame Asante"), user("theo_w", "Theo Whitfield")},
         "Kwame Asante, Theo Whitfield"},
        {"a group with nobody else", "group", "", {}, "Group chat"},
        {"nobody known", "direct", "", {}, "Conversation"},
    };
    for (const auto& c : cases) {
        ConversationListItem item;
        item.type = c.type;
        item.title = c.title;
        item.other_participants = c.others;
        EXPECT_EQ(conversationName(item), c.name) << c.why;
        // The same item is used again with only the count changed, so the heading has to be the
        // name from the line before plus the unread part, for untitled conversations and fallback
        // phrases too.
        item.unread_count = 2;
        EXPECT_EQ(conversationHeading(item), c.name + " (2 unread)") << c.why;
    }
}

TEST(ShownTexts, ANameOrRowPastItsLengthIsCutBetweenCharactersBeforeItIsLaidOut) {
    // A hundred thousand characters from the service: the window would be held up laying them out.
    std::string flood;
    for (int i = 0; i < 50'000; ++i)
        flood += "é";
    // The limit counts characters and not bytes: 100 characters of 2 bytes plus the 3-byte
    // ellipsis make 203 bytes. A cut by bytes could end inside a character and leave invalid
    // UTF-8.
    const std::string cut = shownText(flood, 100);
    EXPECT_EQ(cut.size(), 100 * 2 + 3) << "100 two-byte characters and the ellipsis";
    EXPECT_EQ(cut.substr(cut.size() - 3), "\xE2\x80\xA6");
    EXPECT_EQ(shownText("short", 100), "short");
    // A text exactly as long as its limit stays whole; the ellipsis appears only when something
    // was removed.
    EXPECT_EQ(shownText("exactly", 7), "exactly");
    EXPECT_EQ(shownText("", 0), "");

    // The cut has to apply on both ways to a name, since a profile without a full name shows its
    // username. All characters here are one byte, so the size is the limit plus 3 for the
    // ellipsis.
    sdk::models::Profile named;
    named.full_name = std::string(100'000, 'x');
    EXPECT_EQ(displayNameOf(named), std::string(kShownNameLimit, 'x') + "\xE2\x80\xA6");
    sdk::models::Profile unnamed;
    unnamed.username = std::string(100'000, 'u');
    EXPECT_EQ(displayNameOf(unnamed).size(), kShownNameLimit + 3);

    sdk::models::ProfileDetail page;
    page.full_name = std::string(100'000, 'n');
    page.website = std::string(100'000, 'w');
    page.bio = std::string(100'000, 'b');
    // The bound leaves room for one free text, three name-length fields and 200 bytes of fixed
    // wording. Leaving just one of the three fields uncut would add 100,000 bytes.
    EXPECT_LT(profileSummary(page, {}).size(), kShownFreeTextLimit + 3 * kShownNameLimit + 200)
        << "the profile's box holds a bounded text";
}

// The arguments are what happened, the reaction the service named, and the one the user asked for.
// A missing or blank service answer gives way to the request, so " " with "sad" reads as sad.
// "removed" ignores both names, and with no name at all the sentence stops at "Reacted". An empty
// outcome is worded like an added one.
TEST(ReactionOutcome, SaysWhichReactionWasSet) {
    EXPECT_EQ(reactionOutcomeText("added", "love", "like"), "Reacted with love")
        << "the service's answer wins";
    EXPECT_EQ(reactionOutcomeText("changed", std::nullopt, "wow"), "Reacted with wow");
    EXPECT_EQ(reactionOutcomeText("", " ", "sad"), "Reacted with sad");
    EXPECT_EQ(reactionOutcomeText("removed", "love", "love"), "Reaction removed");
    EXPECT_EQ(reactionOutcomeText("added", std::nullopt, ""), "Reacted");
}

} // namespace
} // namespace sonvela::format
