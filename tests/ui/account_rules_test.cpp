// The e-mail address rule and the deletion PIN rule, and the account and settings requests.

#include "sdk/requests/settings_requests.h"
#include "ui/settings/account_rules.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace sonvela::ui::accountActions {
namespace {

// A check of shape only: something before the "@", a "." somewhere after it but not at the end,
// and no whitespace. Non-ASCII letters pass on both sides.
TEST(AccountRules, AddressesThatLookLikeEmail) {
    struct Case {
        std::string address;
        bool ok;
    };
    const std::vector<Case> cases{
        {"sam@example.org", true},
        {"a@b.c", true},
        {"a@@b.c", true}, // several "@" pass
        {"a@.c", true},   // a "." right after the "@" passes
        {"zoë@exämple.de", true},
        {"", false},
        {"@example.org", false},
        {"sam@example", false},
        {"sam.example@org", false},
        {"sam@example.org.", false},
        {"sam @example.org", false},
        {"sam@example.org\t", false},
        {"sam@exa\nmple.org", false},
        {"samexample.org", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(looksLikeEmail(c.address), c.ok) << '"' << c.address << '"';
}

// The PIN stays text throughout, so leading zeros count as digits and are kept.
TEST(AccountRules, ThePinIsSixDigits) {
    struct Case {
        std::string pin;
        bool ok;
    };
    // The full-width digits are six characters but not ASCII digits, so a check based on Unicode
    // digit classes would wrongly accept them.
    const std::vector<Case> cases{
        {"012345", true},  {"999999", true}, {"12345", false},        {"1234567", false}, {"12a456", false},
        {"12 456", false}, {"", false},      {"１２３４５６", false}, {"-12345", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isDeletionPin(c.pin), c.ok) << '"' << c.pin << '"';
}

TEST(AccountRules, AccountAndSettingRequests) {
    using nlohmann::json;
    struct Case {
        const char* name;
        sdk::Request request;
        const char* method;
        const char* target;
        std::optional<json> body;
    };
    // The key is encoded as one path segment: without %2F, the "/" in "a b/c" would address a
    // different path.
    const std::vector<Case> cases{
        {"definitions", sdk::settingDefinitionsRequest(), "GET", "/settings/definitions", std::nullopt},
        {"one setting, key encoded", sdk::updateSettingRequest("a b/c", 5), "PUT", "/settings/a%20b%2Fc",
         json{{"value", 5}}},
        {"e-mail", sdk::changeEmailRequest("sam@example.org"), "PATCH", "/account/email",
         json{{"email", "sam@example.org"}}},
        {"PIN", sdk::deletionPinRequest(), "POST", "/account/delete-request", std::nullopt},
        {"deletion keeps leading zeros", sdk::deleteAccountRequest("012345"), "DELETE", "/account",
         json{{"pin", "012345"}}},
        {"blocked people", sdk::blocksRequest(50), "GET", "/blocks?limit=50&offset=50", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.request.refused);
        EXPECT_EQ(c.request.method, c.method);
        EXPECT_EQ(sdk::buildUrlPath(c.request), c.target);
        // An empty optional is compared as well, so a request that should have no body fails here
        // if it carries one.
        EXPECT_EQ(c.request.body, c.body);
    }
    // Encoding leaves dots unchanged, so ".." would pass through as a step up the path; it is
    // refused instead.
    EXPECT_TRUE(sdk::updateSettingRequest("..", 1).refused) << "a key never moves the request elsewhere";
}

} // namespace
} // namespace sonvela::ui::accountActions
