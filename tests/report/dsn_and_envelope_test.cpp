#include "report/dsn.h"
#include "report/envelope_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using ojson = nlohmann::ordered_json;

namespace sonvela::report {

TEST(Dsn, SplitsIntoEndpointAndKeyOrRefuses) {
    struct Case {
        const char* dsn;
        const char* endpoint; // nullptr: refused
        const char* key;
    } cases[] = {
        {"https://abc@reports.example/7", "https://reports.example/api/7/envelope/", "abc"},
        {"https://K:secret@H/3", "https://H/api/3/envelope/", "K"},
        {"http://K@H:9000/base/3", "http://H:9000/base/api/3/envelope/", "K"},
        {"", nullptr, nullptr},
        {"https://H/3", nullptr, nullptr},    // no "@"
        {"K@H/3", nullptr, nullptr},          // no "://"
        {"https://K@H", nullptr, nullptr},    // no "/" after the host
        {"https://K@H/", nullptr, nullptr},   // no project
        {"https://K@/3", nullptr, nullptr},   // no host
        {"https://:x@H/3", nullptr, nullptr}, // empty key
        {"ab@cd://H/3", nullptr, nullptr},    // "@" before "://"
    };
    for (const auto& c : cases) {
        const auto parts = envelopeEndpoint(c.dsn);
        if (!c.endpoint) {
            EXPECT_FALSE(parts.has_value()) << c.dsn;
            continue;
        }
        ASSERT_TRUE(parts.has_value()) << c.dsn;
        EXPECT_EQ(parts->endpoint, c.endpoint);
        EXPECT_EQ(parts->publicKey, c.key);
    }
}

TEST(ScrubEnvelope, CrashModulePathsAreCutToFileNamesAndLengthsFollow) {
    const std::string payload =
        R"({"level":"fatal","debug_meta":{"images":[{"code_file":"C:\\Program Files\\Sonvela\\sonvela.exe","debug_file":"/usr/lib/libc.so.6"},{"code_file":5},{"code_file":"plain"},{"code_file":"/dir/"}]}})";
    const std::string text =
        "{\"event_id\":\"x\"}\n{\"type\":\"event\",\"length\":" + std::to_string(payload.size()) + "}\n" +
        payload + "\n";
    const auto out = scrubEnvelope(text);
    std::istringstream lines(out);
    std::string header, item, body;
    std::getline(lines, header);
    std::getline(lines, item);
    std::getline(lines, body);
    EXPECT_EQ(header, "{\"event_id\":\"x\"}");
    const auto itemJson = ojson::parse(item);
    EXPECT_EQ(itemJson["length"].get<std::size_t>(), body.size());
    const auto images = ojson::parse(body)["debug_meta"]["images"];
    EXPECT_EQ(images[0]["code_file"], "sonvela.exe");
    EXPECT_EQ(images[0]["debug_file"], "libc.so.6");
    EXPECT_EQ(images[1]["code_file"], 5);
    EXPECT_EQ(images[2]["code_file"], "plain");
    EXPECT_EQ(images[3]["code_file"], "");
}

TEST(ScrubEnvelope, OtherItemsKeepTheirPayloadAndUnwalkableTextIsLeftAlone) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        // an event without debug_meta keeps its bytes; its header is rewritten compactly, keys in order
        {"H\n{ \"type\" : \"event\", \"length\" : 9 }\n{ \"a\":1 }\n",
         "H\n{\"type\":\"event\",\"length\":9}\n{ \"a\":1 }\n"},
        // attachments are never parsed
        {"H\n{\"type\":\"attachment\",\"length\":3}\n{x}\n",
         "H\n{\"type\":\"attachment\",\"length\":3}\n{x}\n"},
        // no length: the payload runs to the next line break
        {"H\n{\"type\":\"session\"}\n{\"s\":1}\n", "H\n{\"type\":\"session\"}\n{\"s\":1}\n"},
        // a length beyond the end, or a header that isn't JSON: unchanged
        {"H\n{\"type\":\"event\",\"length\":99}\n{}\n", "H\n{\"type\":\"event\",\"length\":99}\n{}\n"},
        {"H\nnot json\n{}\n", "H\nnot json\n{}\n"},
        // no line break at all: one is appended
        {"H", "H\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scrubEnvelope(c.in), c.out) << c.in;
}

// Saved reports are outside data: no declared length may wrap the reading position or run past
// the end, and each such text is refused as a whole.
TEST(ScrubEnvelope, BadItemHeadersAreRefusedWithoutLooping) {
    // A length chosen so that position + length + 1 wraps round to the same header again.
    const std::string wrapHeader = "{\"type\":\"event\",\"length\":18446744073709551591}";
    const auto wrapping = std::to_string(std::numeric_limits<std::uint64_t>::max() - wrapHeader.size() - 1);
    ASSERT_EQ(wrapping.size(), 20u);
    const std::string loop = "H\n{\"type\":\"event\",\"length\":" + wrapping + "}\n{}\n";
    const std::string cases[] = {
        loop,
        "H\n{\"type\":\"event\",\"length\":18446744073709551615}\n{}\n",
        "H\n{\"type\":\"event\",\"length\":99999999999999999999999}\n{}\n", // beyond 64 bits
        "H\n{\"type\":\"event\",\"length\":-5}\n{}\n",
        "H\n{\"type\":\"event\",\"length\":1.5}\n{}\n",
        "H\n{\"type\":\"event\",\"length\":3}\n{}", // past the end
        "H\n{\"type\":\"event\",\"length\":2}",     // no line break after the item header
        "H\n{\"type\":\"event\"}\n{}\n[1]\n{}\n",   // a later header that is no object
    };
    for (const auto& text : cases) {
        EXPECT_FALSE(scrubEnvelopeIfWellFormed(text)) << text;
        EXPECT_EQ(scrubEnvelope(text), text) << "left as it was";
    }
    // At the very end, with and without the closing line break.
    EXPECT_EQ(scrubEnvelopeIfWellFormed("H\n{\"type\":\"x\",\"length\":2}\n{}"),
              "H\n{\"type\":\"x\",\"length\":2}\n{}\n");
    EXPECT_TRUE(scrubEnvelopeIfWellFormed("H\n{\"type\":\"x\",\"length\":0}\n\n"));
}

} // namespace sonvela::report
