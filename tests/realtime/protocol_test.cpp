// The pure rules: frames written and read, the handshake's Origin, terminal codes and back-off.
#include "realtime/protocol.h"
#include "realtime/supervision_rules.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace sonvela::realtime;
using nlohmann::json;

// The expected texts are in key order because nlohmann's json keeps object keys sorted: "connect"
// comes before "id", but "id" before "subscribe". Stream positions in the connect command ask for
// recovery, and with no positions "subs" is left out altogether.
TEST(RealtimeProtocol, CommandsAreCompactOrderedAndCarryRecovery) {
    std::map<std::string, StreamPosition> subs{{"user:1", {"e1", 7}}};
    EXPECT_EQ(serializeCommand(connectCommand(3, "tok", "desktop", "0.4.10", subs)),
              R"({"connect":{"name":"desktop","subs":{"user:1":{"epoch":"e1","offset":7,"recover":true}},)"
              R"("token":"tok","version":"0.4.10"},"id":3})");
    EXPECT_EQ(serializeCommand(connectCommand(1, "tok", "desktop", "1", {})),
              R"({"connect":{"name":"desktop","token":"tok","version":"1"},"id":1})");
    // An empty epoch with offset 0 is still a position and asks for recovery. The next case passes
    // nullopt, which leaves out epoch, offset and recover.
    EXPECT_EQ(serializeCommand(subscribeCommand(4, "feed:public", StreamPosition{"", 0})),
              R"({"id":4,"subscribe":{"channel":"feed:public","epoch":"","offset":0,"recover":true}})");
    EXPECT_EQ(serializeCommand(subscribeCommand(5, "géo", std::nullopt)),
              R"({"id":5,"subscribe":{"channel":"géo"}})");
    EXPECT_EQ(serializeCommand(unsubscribeCommand(6, "c")), R"({"id":6,"unsubscribe":{"channel":"c"}})");
    EXPECT_EQ(serializeCommand(refreshCommand(7, "t2")), R"({"id":7,"refresh":{"token":"t2"}})");
    EXPECT_EQ(serializeCommand(json::object()), "{}");
    // A channel name with broken UTF-8 must not throw out of the send path.
    EXPECT_NO_THROW(serializeCommand(unsubscribeCommand(8, "bad\xff")));
}

TEST(RealtimeProtocol, FrameLinesKeepObjectsAndDropTheRest) {
    int dropped = 0;
    // Seven lines: three objects are kept, "[1]", "\"s\"" and "not json" are counted as dropped,
    // and the blank line is skipped without being counted. The "\r" before a line break does no
    // harm.
    auto objects = parseFrameLines("{}\n{\"id\":2}\r\n  \n[1]\n\"s\"\nnot json\n{\"push\":{}}", &dropped);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(frameKind(objects[0]), FrameKind::Ping);
    EXPECT_EQ(frameKind(objects[1]), FrameKind::Reply);
    EXPECT_EQ(frameKind(objects[2]), FrameKind::Other);
    EXPECT_EQ(dropped, 3);
    // An id must be a number to mark a reply. An id of 0 counts as no id, so the next frame is
    // Other and not Reply.
    EXPECT_EQ(frameKind(json{{"id", "x"}}), FrameKind::Malformed);
    EXPECT_EQ(frameKind(json{{"id", 0}, {"push", {}}}), FrameKind::Other);
    EXPECT_TRUE(parseFrameLines("").empty());
}

// Two outcomes must stay apart: a missing key gives 0 or "", while a value of the wrong type or
// out of range gives nullopt. 5000000000 is above the 32-bit limit of 4294967295, so readU32
// refuses it and readU64 takes it.
TEST(RealtimeProtocol, ReadersFallBackOnAbsenceAndRefuseWrongTypes) {
    const json o{{"n", 5}, {"neg", -1}, {"big", 5000000000ull}, {"s", "x"}, {"b", true}, {"f", 1.5}};
    EXPECT_EQ(readU32(o, "missing"), 0u);
    EXPECT_EQ(readU32(o, "n"), 5u);
    EXPECT_EQ(readU32(o, "neg"), std::nullopt);
    EXPECT_EQ(readU32(o, "big"), std::nullopt);
    EXPECT_EQ(readU64(o, "big"), 5000000000ull);
    EXPECT_EQ(readI32(o, "neg"), -1);
    EXPECT_EQ(readI32(o, "s"), std::nullopt);
    EXPECT_EQ(readU32(o, "f"), std::nullopt);
    EXPECT_EQ(readBool(o, "b"), true);
    EXPECT_EQ(readBool(o, "n"), std::nullopt);
    EXPECT_EQ(readString(o, "missing"), "");
    EXPECT_EQ(readString(o, "n"), std::nullopt);
}

TEST(RealtimeProtocol, RefreshLead) {
    // The lead is the lifetime less 30 seconds, but at least 5: 35 gives 5, 36 gives 6 and 3600
    // gives 3570. The subtraction must not be done in 32 unsigned bits, where 0 less 30 would wrap
    // to 4294967266.
    const std::pair<std::uint32_t, std::int64_t> cases[] = {
        {0, 5}, {35, 5}, {36, 6}, {3600, 3570}, {4294967295u, 4294967265}};
    for (auto [ttl, lead] : cases)
        EXPECT_EQ(refreshLeadSeconds(ttl), lead) << ttl;
}

TEST(RealtimeSupervisionRules, OriginFollowsSchemeAndDropsDefaultPorts) {
    // A port is dropped just when it is the default of its own scheme, so wss keeps :80. An
    // address without a scheme gives an empty origin.
    const std::pair<const char*, const char*> cases[] = {
        {"wss://rt.example.com/connection/websocket", "https://rt.example.com"},
        {"wss://rt.example.com:443/x", "https://rt.example.com"},
        {"wss://rt.example.com:80/x", "https://rt.example.com:80"},
        {"ws://127.0.0.1:8000/connection", "http://127.0.0.1:8000"},
        {"ws://host:80", "http://host"},
        {"ws://host", "http://host"},
        {"host/path", ""},
        {"ws", ""},
    };
    for (auto [url, origin] : cases)
        EXPECT_EQ(originFor(url), origin) << url;
}

TEST(RealtimeSupervisionRules, TerminalCloseCodes) {
    // The codes sit on the edges of the two terminal ranges, 3500 to 3999 and 4500 to 4999; 3499,
    // 4000, 4499 and 5000 lie just outside them.
    for (int code : {1000, 1006, 3499, 4000, 4001, 4499, 5000})
        EXPECT_TRUE(shouldReconnect(code)) << code;
    for (int code : {3500, 3999, 4500, 4999})
        EXPECT_FALSE(shouldReconnect(code)) << code;
}

TEST(RealtimeSupervisionRules, BackoffDoublesToTheCapAndJitterStaysWithinHalf) {
    // 500 doubles with each attempt: attempt 5 gives 16000, and attempt 6 would give 32000 but is
    // held at 20000.
    const std::int64_t expected[] = {500, 1000, 2000, 4000, 8000, 16000, 20000, 20000};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(backoffDelayMs(500, 20000, i), expected[i]) << i;
    EXPECT_EQ(backoffDelayMs(1, 1 << 20, 30), 1024); // the shift stops at 10 bits
    EXPECT_EQ(jitteredDelay(1000, [] { return 0.0; }), 1000);
    // Jitter adds up to half the delay: 1000 + 0.999 * 500 is 1499.5, cut to 1499.
    EXPECT_EQ(jitteredDelay(1000, [] { return 0.999; }), 1499);
    for (int i = 0; i < 1000; ++i) {
        // Without a second argument the built-in random source is used, so just the range can be
        // checked.
        const auto d = jitteredDelay(20000);
        EXPECT_GE(d, 20000);
        EXPECT_LT(d, 30000);
    }
}
