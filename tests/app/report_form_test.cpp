/*
 * Drives the functions behind the report form without a window: which question is asked, how the
 * answers read as text, which check fails first and what the finished report carries.
 * ReportAnswers holds an area index, an optional index into the who list and the description, and
 * the functions under test take it together with the people present. Areas are looked up by tag,
 * so the tests don't depend on their order in reportAreas.
 */
#include "app/commands/report_form.h"
#include "context/prefs.h"

#include <gtest/gtest.h>

namespace sonvela::app {
namespace {

using Extras = std::vector<std::pair<std::string, std::string>>;

// Compares the tags as text, not as pointers. An unknown tag records a failure and gives 0, so the
// test goes on with the first area instead of an index out of range.
std::size_t areaIndex(const char* tag) {
    for (std::size_t i = 0; i < reportAreas.size(); ++i)
        if (std::string(reportAreas[i].tag) == tag)
            return i;
    ADD_FAILURE() << tag;
    return 0;
}

// The first id has 40 characters and is cut to 12 in the texts; the second has 8, fewer than the
// prefix, and is shown whole.
const std::vector<ReportPerson> kPeople = {{"Ana", "0123456789abcdefghijklmnopqrstuvwxyzABCD"},
                                           {"Bo", "short-id"}};

TEST(ReportForm, TheWhoQuestionIsAskedOnlyAboutHangoutAudioWithOthersThere) {
    ReportAnswers answers;
    EXPECT_FALSE(asksWho(answers, kPeople));
    answers.area = areaIndex("hangout_audio");
    EXPECT_TRUE(asksWho(answers, kPeople));
    EXPECT_FALSE(asksWho(answers, {})) << "alone or outside a hangout";
    answers.area = areaIndex("hangout");
    EXPECT_FALSE(asksWho(answers, kPeople));
    EXPECT_EQ(whoEntries(kPeople), (std::vector<std::string>{"Ana", "Bo", "Everyone", "Something else"}));
    EXPECT_EQ(whoEntries({}), (std::vector<std::string>{"Everyone", "Something else"}));
}

TEST(ReportForm, WhoTextsNameAPersonByATwelveByteIdentityPrefix) {
    struct Case {
        // Index into whoEntries, where the people come first: with two of them, 2 is everyone and
        // 3 is something else.
        std::optional<std::size_t> who;
        const char* area;
        std::string text;
    };
    const Case cases[] = {
        {0, "hangout_audio", "Ana (0123456789ab)"},
        {1, "hangout_audio", "Bo (short-id)"},
        {2, "hangout_audio", "everyone"},
        {3, "hangout_audio", "something else"},
        {std::nullopt, "hangout_audio", ""},
        // Hidden again by another area: the selection that stays does not count.
        {0, "hangout", ""},
    };
    for (const auto& c : cases) {
        ReportAnswers answers{areaIndex(c.area), c.who, "x"};
        EXPECT_EQ(whoText(answers, kPeople), c.text) << c.area;
    }
}

TEST(ReportForm, ChecksComeInOrderAndBlankDescriptionsAreRefused) {
    struct Case {
        std::optional<std::size_t> area;
        std::optional<std::size_t> who;
        std::string what;
        ReportProblem problem;
    };
    // The first row lacks all three answers and reports only the area; the second lacks who and
    // text and reports who. White space alone counts as no description, and "messages" needs no
    // who.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "", ReportProblem::NoArea},
        {areaIndex("hangout_audio"), std::nullopt, "", ReportProblem::NoWho},
        {areaIndex("hangout_audio"), 2, " \n\t\r\n ", ReportProblem::NoDescription},
        {areaIndex("messages"), std::nullopt, "  It froze \n", ReportProblem::None},
        {areaIndex("hangout_audio"), 0, "Silence", ReportProblem::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkReport({c.area, c.who, c.what}, kPeople), c.problem) << c.what;
    EXPECT_STREQ(problemText(ReportProblem::NoArea), "Choose what it's about first.");
    EXPECT_STREQ(problemText(ReportProblem::NoWho), "Choose who you couldn't hear first.");
    EXPECT_STREQ(problemText(ReportProblem::NoDescription), "Say what happened first.");
}

TEST(ReportForm, TheAudioSummaryNamesTheChoices) {
    EXPECT_EQ(audioSummary(RecordingPrefs{}, ""),
              "microphone system default, stereo, level 100%, output system default");
    RecordingPrefs chosen;
    chosen.microphone = "USB mic";
    chosen.mono = true;
    chosen.level = 0.8f;
    EXPECT_EQ(audioSummary(chosen, "Headphones"), "microphone USB mic, mono, level 80%, output Headphones");
}

TEST(ReportForm, EachAreaCarriesItsOwnDetails) {
    const ReportFacts facts{
        "u1", "ana@example.com", {{"room", "r1"}, {"state", "connected"}}, "microphone x"};
    struct Case {
        const char* tag;
        std::optional<std::size_t> who;
        Extras extras;
    };
    // Extras are compared as an ordered list: for hangout_audio the who answer, here index 2 for
    // everyone, goes before the room facts.
    const Case cases[] = {
        {"recording", std::nullopt, {{"audio", "microphone x"}}},
        {"playback", std::nullopt, {{"audio", "microphone x"}}},
        {"hangout", std::nullopt, {{"room", "r1"}, {"state", "connected"}}},
        {"hangout_audio", 2, {{"couldnt_hear", "everyone"}, {"room", "r1"}, {"state", "connected"}}},
        {"messages", std::nullopt, {}},
        {"other", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const auto index = areaIndex(c.tag);
        const auto report = buildReport({index, c.who, "  It broke\n"}, kPeople, facts);
        EXPECT_EQ(report.title, reportAreas[index].label);
        EXPECT_EQ(report.area, c.tag);
        // The spaces in front and the line break at the end are trimmed off.
        EXPECT_EQ(report.description, "It broke");
        EXPECT_EQ(report.extras, c.extras) << c.tag;
        EXPECT_EQ(report.userId, "u1");
        EXPECT_EQ(report.email, "ana@example.com");
        EXPECT_TRUE(report.log.empty()) << "filled just before sending";
    }
    const auto signedOut = buildReport({areaIndex("other"), std::nullopt, "x"}, {}, ReportFacts{});
    EXPECT_TRUE(signedOut.userId.empty());
    EXPECT_TRUE(signedOut.email.empty());
}

} // namespace
} // namespace sonvela::app
