/*
 * Pins down how a failed call becomes the Error a member is shown: an HTTP status and body, or a
 * transport failure, go in, and a code, a readable sentence and sometimes a field name come out.
 * Larger groups of cases are tables of input and expected result, run by one loop. The text
 * helpers are tested alone at the end, since the sentences built from validation answers show the
 * same rules for capitals, full stops and labels.
 */
#include "api/api_errors.h"

#include <gtest/gtest.h>

namespace sonvela::api {

namespace {
// Compares the four fields one by one with EXPECT, so a failure shows which of them differs and
// the rest are still checked.
void expectSameError(const Error& actual, const Error& expected) {
    EXPECT_EQ(actual.status, expected.status);
    EXPECT_EQ(actual.code, expected.code);
    EXPECT_EQ(actual.message, expected.message);
    EXPECT_EQ(actual.details, expected.details);
}
} // namespace

// Words from the body count only when they are strings: a numeric code falls back to http_ plus
// the status, a missing message to the generic sentence. A message inside "error" wins over one at
// the top level. Under the exact code VALIDATION_ERROR, a field gives its first message behind its
// label, so display_name with "too long" reads "Display name: too long.", while "Bio contains a
// link" already opens with its label and gets no second one. Empty lists and non-strings are
// skipped.
TEST(ApiErrors, ErrorBodiesBecomeCodesAndSentences) {
    const struct {
        int status;
        const char* body;
        Error expected;
    } cases[] = {
        {404, "", {404, "http_404", "Something went wrong (404)", ""}},
        {500, "<html><body>Bad gateway</body></html>", {500, "http_500", "Something went wrong (500)", ""}},
        {400, "[1,2]", {400, "http_400", "Something went wrong (400)", ""}},
        {404, R"({"error":"Not found"})", {404, "http_404", "Something went wrong (404)", ""}},
        {404, R"({"error":"Not found","message":"Top level"})", {404, "http_404", "Top level", ""}},
        {409, R"({"message":"Already taken"})", {409, "http_409", "Already taken", ""}},
        {409, R"({"message":7})", {409, "http_409", "Something went wrong (409)", ""}},
        {400, R"({"error":{"code":5,"message":"Server words"}})", {400, "http_400", "Server words", ""}},
        {409,
         R"({"error":{"code":"AUDIO_NOT_READY","message":false}})",
         {409, "AUDIO_NOT_READY", "Something went wrong (409)", ""}},
        {403,
         R"({"error":{"code":"FORBIDDEN","message":"No."},"message":"ignored"})",
         {403, "FORBIDDEN", "No.", ""}},
        {422,
         R"({"error":{"code":"VALIDATION_ERROR","message":"Invalid input"}})",
         {422, "VALIDATION_ERROR", "Invalid input", ""}},
        {422,
         R"({"error":{"code":"VALIDATION_ERROR"}})",
         {422, "VALIDATION_ERROR", "Something went wrong (422)", ""}},
        // The worked example: form errors first, then fields in body order, the first field named.
        {422,
         R"({"error":{"code":"VALIDATION_ERROR","message":"Invalid","details":{"formErrors":["pick a zone"],
            "fieldErrors":{"display_name":["too long","too short"],"bio":["Bio contains a link"],"email":[]}}}})",
         {422, "VALIDATION_ERROR", "Pick a zone. Display name: too long. Bio contains a link.",
          "display_name"}},
        // "details" that is not an object gives way to "validation".
        {422,
         R"({"error":{"code":"VALIDATION_ERROR","message":"Invalid","details":[1],
            "validation":{"zone_id":["is required"]}}})",
         {422, "VALIDATION_ERROR", "Zone id: is required.", "zone_id"}},
        {422,
         R"({"error":{"code":"VALIDATION_ERROR","message":"Invalid","details":{"fieldErrors":{"a":[],"b":[3],
            "c":"plain"},"formErrors":[1,"",null]}}})",
         {422, "VALIDATION_ERROR", "Invalid", ""}},
        {422,
         R"({"error":{"code":"VALIDATION_ERROR","details":{"fieldErrors":{"name":["Name is required"],
            "title":["why so short?"],"files":["at least one file(s) is required"]}}}})",
         {422, "VALIDATION_ERROR",
          "Name is required. Title: why so short? Files: at least one files is required.", "name"}},
        {422,
         R"({"error":{"code":"validation_error","details":{"formErrors":["x"]}}})",
         {422, "validation_error", "Something went wrong (422)", ""}},
    };
    for (const auto& c : cases) {
        // The failing EXPECT sits in the shared helper, so only this trace tells which row it came
        // from.
        SCOPED_TRACE(c.body);
        expectSameError(httpError(c.status, c.body), c.expected);
    }
}

// The transport's own message and its "curl" detail are replaced here. The code survives only for
// "timeout" and "connection_lost"; the other three fold into "network".
TEST(ApiErrors, TransportFailureIsNetworkWhateverCameWithItButARunOutTimeIsATimeout) {
    for (const char* code : {"network", "tls", "cancelled"})
        expectSameError(networkError(Error{0, code, "failed", "curl"}),
                        {0, "network", "You're offline or the server can't be reached", ""});
    // The service may have taken what it was slow to answer.
    expectSameError(networkError(Error{0, "timeout", "slow", "curl"}),
                    {0, "timeout", "The service didn't answer in time", ""});
    // Or what it lost the connection over after the request went: the member hears the same words as
    // for no connection, the check tells the two apart.
    expectSameError(networkError(Error{0, "connection_lost", "lost", "curl"}),
                    {0, "connection_lost", "You're offline or the server can't be reached", ""});
    // An exchange that did get an answer can be passed in too, and is then read by its status and
    // body.
    expectSameError(networkError(http::HttpResponse{503, {}, R"({"message":"Down"})", {}}),
                    {503, "http_503", "Down", ""});
}

// Separates two questions a caller asks after a failed change. A 502, 503 or 504 counts as
// possibly done, like a lost answer, while a 500 or a refused connection counts as unreachable but
// not done. The 503 row carries a code of its own, so the verdict can't hang on the "http_" form
// of the code.
TEST(ApiErrors, AChangeMayHaveGoneThroughOnlyWhenItsAnswerWasLostAfterItWent) {
    const struct {
        Error error;
        bool mayHaveGone;
        bool unreachable;
    } cases[] = {
        {timeoutError(), true, true},
        {connectionLostError(), true, true},
        {httpError(504, "<html><body>504 Gateway Time-out</body></html>"), true, true},
        {httpError(502, ""), true, true},
        {httpError(503, R"({"error":{"code":"MAINTENANCE","message":"Back soon"}})"), true, true},
        {httpError(500, ""), false, true},
        {networkError(Error{0, "network", "refused", "curl"}), false, true},
        {networkError(Error{0, "tls", "refused", "curl"}), false, true},
        {httpError(404, R"({"error":{"code":"NOT_FOUND","message":"Conversation not found"}})"), false,
         false},
        {httpError(429, ""), false, false},
        {stoppingError(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.error.status) + " " + c.error.code);
        EXPECT_EQ(mayHaveGoneThrough(c.error), c.mayHaveGone);
        EXPECT_EQ(serviceUnreachable(c.error), c.unreachable);
    }
}

// A closing stop is added unless the text already ends in ".", "?" or "!", and "(s)" turns into a
// plain "s" first, so "(s)" alone becomes "S.". An unclosed "(s" stays as it is, and empty text
// gets no stop.
TEST(ApiErrors, SentencesLabelsAndJoining) {
    const std::pair<const char*, const char*> sentences[] = {
        {"", ""},           {"a", "A."},   {"done.", "Done."}, {"really?", "Really?"},
        {"stop!", "Stop!"}, {"(s)", "S."}, {"(s", "(s."},      {"item(s) and file(s)", "Items and files."},
        {"élan", "élan."}, // only ASCII letters change case
    };
    for (const auto& [in, out] : sentences)
        EXPECT_EQ(sentenceOf(in), out) << in;

    EXPECT_EQ(fieldLabel("display_name"), "Display name");
    // The underscore turns into a space and holds the first place, so the "x" behind it keeps its
    // small letter.
    EXPECT_EQ(fieldLabel("_x"), " x");
    EXPECT_EQ(fieldLabel(""), "");

    std::string composed;
    // Empty text must leave the target untouched, or the next sentence would start behind a stray
    // space or stop.
    appendSentence(composed, "");
    EXPECT_EQ(composed, "");
    appendSentence(composed, "one");
    appendSentence(composed, "two!");
    EXPECT_EQ(composed, "One. Two!");
}

} // namespace sonvela::api
