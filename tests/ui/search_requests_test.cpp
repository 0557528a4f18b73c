// The search builders' query keys and order, and the people rows of the search page and the picker.

#include "sdk/requests/search_requests.h"
#include "ui/people_picker/pick_list_source.h"
#include "ui/search/people_list_source.h"

#include <gtest/gtest.h>

namespace sonvela::sdk {
namespace {

using Query = std::vector<std::pair<std::string, std::string>>;

// Compares each builder's whole request with a table row. The query is a vector of pairs, so a
// changed order fails just as a missing key does.
TEST(SearchRequests, PathsAndQueryPairsInTheirFixedOrder) {
    // The members are given by position: the term, limit, offset, zone and sort, as the first full
    // row of the table shows.
    SearchVoxletsParams everything{"rain", 25, 50, "music", "recent"};
    // An offset of 0 is a value and is sent as "0"; only nullopt leaves the key out. The two
    // profile searches below differ in just that.
    SearchVoxletsParams firstPage{"rain", 25, 0, std::nullopt, std::nullopt};
    SearchVoxletsParams sortOnly{"rain", std::nullopt, std::nullopt, std::nullopt, "recent"};
    SearchProfilesParams picker{"mina", 25, std::nullopt};
    SearchProfilesParams paged{"mina", 25, 0};
    SearchBubblesParams bubbles{"owls", 10, 20, "members"};
    struct Case {
        Request request;
        std::string path;
        Query query;
    };
    const std::vector<Case> cases = {
        {searchVoxletsRequest({"rain"}), "/search/voxlets", {{"q", "rain"}}},
        {searchVoxletsRequest(everything),
         "/search/voxlets",
         {{"q", "rain"}, {"limit", "25"}, {"offset", "50"}, {"zone", "music"}, {"sort", "recent"}}},
        {searchVoxletsRequest(firstPage),
         "/search/voxlets",
         {{"q", "rain"}, {"limit", "25"}, {"offset", "0"}}},
        {searchVoxletsRequest(sortOnly), "/search/voxlets", {{"q", "rain"}, {"sort", "recent"}}},
        {searchProfilesRequest(picker), "/search/profiles", {{"q", "mina"}, {"limit", "25"}}},
        {searchProfilesRequest(paged), "/search/profiles", {{"q", "mina"}, {"limit", "25"}, {"offset", "0"}}},
        // Left as typed: the client encodes the pairs when it builds the address.
        {searchProfilesRequest({"a&b c"}), "/search/profiles", {{"q", "a&b c"}}},
        {searchBubblesRequest(bubbles),
         "/search/bubbles",
         {{"q", "owls"}, {"limit", "10"}, {"offset", "20"}, {"sort", "members"}}},
        {searchBubblesRequest({""}), "/search/bubbles", {{"q", ""}}},
    };
    for (const auto& c : cases) {
        // Several rows share a path, so the trace narrows a failure to the endpoint and the
        // printed query tells which row it was.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.request.method, "GET");
        EXPECT_EQ(c.request.path, c.path);
        EXPECT_EQ(c.request.query, c.query);
        // These are GET requests, so neither kind of body is set and no content type is named.
        EXPECT_FALSE(c.request.body.has_value());
        EXPECT_FALSE(c.request.rawBody.has_value());
        EXPECT_TRUE(c.request.contentType.empty());
    }
}

} // namespace
} // namespace sonvela::sdk

namespace sonvela::ui {
namespace {

// Sets just the fields the rows are labelled and keyed by; the rest keep their defaults, so these
// people have no avatar.
sdk::models::Profile person(std::string id, std::optional<std::string> fullName, std::string username) {
    sdk::models::Profile p;
    p.id = std::move(id);
    p.full_name = std::move(fullName);
    p.username = std::move(username);
    return p;
}

TEST(PickRows, LabelsSayChosenOrWhyNot) {
    // "u3" is both chosen here and unavailable below, which is what lets the table show which of
    // the two the label tells.
    const std::set<std::string> chosen{"u1", "u3"};
    const std::map<std::string, std::string> unavailable{{"u3", "already in the group"},
                                                         {"u4", "already invited"}};
    // `resultsSource` says whether the source is given the two sets. Without them the label is the
    // plain name and handle, even for someone chosen.
    struct Case {
        sdk::models::Profile profile;
        bool resultsSource;
        std::string label;
    };
    // The full name is trimmed before use: "  Night Owl \t" becomes "Night Owl", and one of blanks
    // alone counts as missing, which leaves the handle.
    const std::vector<Case> cases = {
        {person("u1", "  Night Owl \t", "nightowl"), true, "Night Owl, @nightowl, chosen"},
        {person("u1", "  Night Owl \t", "nightowl"), false, "Night Owl, @nightowl"},
        {person("u2", std::nullopt, "nightowl"), true, "@nightowl"},
        {person("u2", "   ", "nightowl"), true, "@nightowl"},
        // The reason wins over the choice.
        {person("u3", "Theo", "theo_w"), true, "Theo, @theo_w, already in the group"},
        {person("u4", "Asha", "asha"), true, "Asha, @asha, already invited"},
    };
    for (const auto& c : cases) {
        // A fresh source for each row, so pointers set for one case can't reach the next.
        PickListSource source;
        source.items = {c.profile};
        if (c.resultsSource) {
            // The source keeps addresses, not copies, so both containers are declared outside the
            // loop and outlive it.
            source.chosenIds = &chosen;
            source.unavailable = &unavailable;
        }
        EXPECT_EQ(std::string(source.text(0).utf8_str()), c.label);
        // The picker has one column: cell 0 repeats the label, and a column past it gives an empty
        // text.
        EXPECT_EQ(source.cellText(0, 0), source.text(0));
        EXPECT_TRUE(source.cellText(0, 1).empty());
        // The key is the profile's id, which stays the same when a label gains "chosen" or a
        // reason.
        EXPECT_EQ(source.key(0), c.profile.id);
        EXPECT_EQ(source.imageIndex(0), -1) << "no pictures without avatars";
        EXPECT_EQ(source.images(), nullptr);
    }
}

TEST(PeopleRows, ColumnsAndLabels) {
    PeopleListSource source;
    source.items = {person("u1", "  Night Owl ", "nightowl"), person("u2", std::nullopt, "lark"),
                    person("u3", " ", "wren")};
    // Each row lists the spoken label, then the name column, then the username column. A missing
    // or blank name leaves its cell empty, while the label shrinks to the handle with no stray
    // comma.
    const std::vector<std::vector<std::string>> expected = {
        {"Night Owl, @nightowl", "Night Owl", "@nightowl"}, {"@lark", "", "@lark"}, {"@wren", "", "@wren"}};
    for (std::size_t r = 0; r < source.count(); ++r) {
        EXPECT_EQ(std::string(source.text(r).utf8_str()), expected[r][0]);
        EXPECT_EQ(std::string(source.cellText(r, 0).utf8_str()), expected[r][1]);
        EXPECT_EQ(std::string(source.cellText(r, 1).utf8_str()), expected[r][2]);
        EXPECT_TRUE(source.cellText(r, 2).empty());
        EXPECT_EQ(source.imageIndex(r), -1);
    }
    // Fatal on purpose: the next line indexes the second column.
    ASSERT_EQ(peopleListColumns().size(), 2u);
    EXPECT_EQ(peopleListColumns()[1].title, "Username");
}

TEST(PeopleRows, APageRepeatingSomeoneAddsOnlyTheNewPeople) {
    std::vector<sdk::models::Profile> items = {person("u1", "A", "a"), person("u2", "B", "b")};
    // Two kinds of repeat in one page: "u2" is already listed, and "u3" comes twice within the
    // page itself. Of four people, two are added.
    const auto added = appendNewPeople(items, {person("u2", "B", "b"), person("u3", "C", "c"),
                                               person("u3", "C", "c"), person("u4", "D", "d")});
    EXPECT_EQ(added, 2u);
    std::vector<std::string> ids;
    for (const auto& p : items)
        ids.push_back(p.id);
    // The old rows keep their places and new ones follow in the page's order, so row numbers held
    // before the call still point at the same people.
    EXPECT_EQ(ids, (std::vector<std::string>{"u1", "u2", "u3", "u4"}));
}

} // namespace
} // namespace sonvela::ui
