// The program's end of the link to a LiveKit host, facing a host that misbehaves: one that never
// answers, one that takes nothing, one that ends mid-request, one that answers what nobody asked.
// The caller never waits past the link's wait, a host that hangs is ended, and its end reaches the
// callback as the library's own failure (a panic), so the rooms on it are lost connections.
#include "hangout/rtc/livekit_host.h"
#include "hangout/rtc/livekit_host_wire.h"

#include "livekit_ffi.pb.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sonvela::rtc {
namespace {

using namespace std::chrono_literals;

std::mutex g_linkEventsMutex;
std::vector<std::string> g_linkEvents; ///< "panic" or the event's case number, in order

void recordLinkEvent(const std::uint8_t* data, std::size_t length) {
    lkffi::FfiEvent event;
    if (!event.ParseFromArray(data, static_cast<int>(length)))
        return;
    std::lock_guard lock(g_linkEventsMutex);
    g_linkEvents.push_back(event.has_panic() ? "panic" : std::to_string(event.message_case()));
}

std::vector<std::string> linkEvents() {
    std::lock_guard lock(g_linkEventsMutex);
    return g_linkEvents;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

/// The host's end of a link, on a thread of its own: each message read goes to `act`, which answers
/// through the socket; false from it ends the host (its end closes), as a dispose does. `reads`
/// false: it reads nothing.
class LinkPeer {
public:
    using Act = std::function<bool(const host::Message&, int fd)>;

    LinkPeer(bool reads, Act act) {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        m_programEnd = ends[0];
        m_fd = ends[1];
        if (reads)
            m_thread = std::thread([this, act = std::move(act)] {
                host::Reader reader(m_fd);
                // Told to go, a host leaves.
                while (auto message = reader.next())
                    if (message->kind == host::Kind::Dispose || !act(*message, m_fd))
                        break;
                ::shutdown(m_fd, SHUT_RDWR);
            });
    }
    ~LinkPeer() {
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }
    int programEnd() const { return m_programEnd; }

private:
    int m_programEnd = -1;
    int m_fd = -1;
    std::thread m_thread;
};

std::string connectRequest() {
    lkffi::FfiRequest request;
    request.mutable_connect()->set_url("ws://127.0.0.1:9");
    request.mutable_connect()->set_request_async_id(1);
    return request.SerializeAsString();
}

std::string answerBody(std::uint64_t handle, const std::string& response) {
    std::string body(sizeof handle, '\0');
    std::memcpy(body.data(), &handle, sizeof handle);
    return body + response;
}

TEST(LiveKitHostLink, AHostThatMisbehavesNeverHoldsTheCallerPastTheWaitAndItsEndIsAFailureOfTheLibrarys) {
    struct Row {
        const char* name;
        bool reads;
        LinkPeer::Act act;
        std::uint64_t handle; ///< what the request comes back with; 0 for none
        bool ends;            ///< the link ends, and the callback hears the panic
    };
    const auto ignore = [](const host::Message&, int) { return true; };
    const Row rows[] = {
        {"one that never answers", true, ignore, 0, true},
        {"one that ends on the request", true,
         [](const host::Message& m, int) { return m.kind != host::Kind::Request; }, 0, true},
        {"one that answers what nobody asked, then the request", true,
         [](const host::Message& m, int fd) {
             if (m.kind == host::Kind::Request) {
                 host::writeMessage(fd, host::Kind::Answer, m.id + 100, answerBody(5, "x"));
                 host::writeMessage(fd, host::Kind::Answer, m.id, answerBody(7, "seven"));
             }
             return true;
         },
         7, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = liveKitHostsRunning();
        {
            std::lock_guard lock(g_linkEventsMutex);
            g_linkEvents.clear();
        }
        LinkPeer peer(row.reads, row.act);
        auto functions = attachLiveKitHost(peer.programEnd(), 300ms);
        EXPECT_EQ(liveKitHostsRunning(), before + 1);
        functions.initialize(&recordLinkEvent, false, "cpp", "0");

        const auto request = connectRequest();
        const std::uint8_t* response = nullptr;
        std::size_t length = 0;
        const auto handle = functions.request(reinterpret_cast<const std::uint8_t*>(request.data()),
                                              request.size(), &response, &length);
        EXPECT_EQ(handle, row.handle);
        if (row.handle) {
            ASSERT_TRUE(response);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(response), length), "seven");
            EXPECT_TRUE(functions.dropHandle(handle));
        }
        if (row.ends) {
            EXPECT_TRUE(waitUntil([&] { return liveKitHostsRunning() == before; })) << "the link ended";
            EXPECT_EQ(linkEvents(), std::vector<std::string>{"panic"});
            EXPECT_EQ(functions.request(reinterpret_cast<const std::uint8_t*>(request.data()), request.size(),
                                        &response, &length),
                      0u)
                << "nothing more goes to an ended host";
        }
        functions.dispose();
        EXPECT_TRUE(waitUntil([&] { return liveKitHostsRunning() == before; }));
        if (!row.ends) {
            EXPECT_TRUE(linkEvents().empty()) << "a told end is no failure";
        }
    }
}

// The handle an answer comes with is the host's word: a host that gives two callers one handle, and
// one caller's drop of it, leave the other's answer as it came until that caller is done with it.
TEST(LiveKitHostLink, EachCallerReadsItsOwnAnswerWhenTheHostGivesTwoTheSameHandle) {
    const int before = liveKitHostsRunning();
    LinkPeer peer(true, [](const host::Message& m, int fd) {
        if (m.kind == host::Kind::Request)
            host::writeMessage(fd, host::Kind::Answer, m.id, answerBody(5, "answer " + std::to_string(m.id)));
        return true;
    });
    auto functions = attachLiveKitHost(peer.programEnd(), 2s);
    functions.initialize(&recordLinkEvent, false, "cpp", "0");
    const auto request = connectRequest();
    const auto ask = [&](std::string* first) {
        const std::uint8_t* response = nullptr;
        std::size_t length = 0;
        const auto handle = functions.request(reinterpret_cast<const std::uint8_t*>(request.data()),
                                              request.size(), &response, &length);
        EXPECT_EQ(handle, 5u);
        *first = std::string(reinterpret_cast<const char*>(response), length);
        return std::pair{response, length};
    };

    std::mutex mutex;
    std::condition_variable changed;
    int step = 0;
    std::string firstSeen, firstAfter;
    std::thread first([&] {
        const auto [response, length] = ask(&firstSeen);
        std::unique_lock lock(mutex);
        step = 1;
        changed.notify_all();
        changed.wait(lock, [&] { return step == 2; });
        firstAfter = std::string(reinterpret_cast<const char*>(response), length);
        EXPECT_TRUE(functions.dropHandle(5));
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return step == 1; }));
    }
    std::string secondSeen;
    ask(&secondSeen);
    EXPECT_TRUE(functions.dropHandle(5));
    {
        std::lock_guard lock(mutex);
        step = 2;
    }
    changed.notify_all();
    first.join();
    EXPECT_NE(firstSeen, secondSeen);
    EXPECT_EQ(firstAfter, firstSeen) << "the second answer took the first one's place";
    functions.dispose();
    EXPECT_TRUE(waitUntil([&] { return liveKitHostsRunning() == before; }));
}

// A dispose ends the run an initialize began. One that comes late, from a run already lost, leaves
// the host that came since and no run has taken: the next initialize goes to it.
TEST(LiveKitHostLink, ALateDisposeLeavesTheHostNoRunHasTakenForTheNextInitialize) {
    const int before = liveKitHostsRunning();
    std::atomic<int> firstStarts = 0, secondStarts = 0;
    const auto counting = [](std::atomic<int>& starts) {
        return [&starts](const host::Message& m, int) {
            if (m.kind == host::Kind::Initialize)
                ++starts;
            return true;
        };
    };
    LinkPeer first(true, counting(firstStarts));
    auto functions = attachLiveKitHost(first.programEnd(), 2s);
    functions.initialize(&recordLinkEvent, false, "cpp", "0");
    ASSERT_TRUE(waitUntil([&] { return firstStarts == 1; }));

    LinkPeer second(true, counting(secondStarts));
    attachLiveKitHost(second.programEnd(), 2s);
    functions.dispose(); // the first run's, after the second host came
    functions.initialize(&recordLinkEvent, false, "cpp", "0");
    EXPECT_TRUE(waitUntil([&] { return secondStarts == 1; }))
        << "the second host was ended by the late dispose";
    // The first one ends once its reader has seen it go.
    EXPECT_TRUE(waitUntil([&] { return liveKitHostsRunning() == before + 1; }));
    functions.dispose();
    EXPECT_TRUE(waitUntil([&] { return liveKitHostsRunning() == before; }));
}

// A host that takes nothing at all: the microphone's capture, too big for what the socket holds,
// is given up at the wait, and the link ends.
TEST(LiveKitHostLink, AHostThatTakesNothingIsEndedAtTheWait) {
    const int before = liveKitHostsRunning();
    {
        std::lock_guard lock(g_linkEventsMutex);
        g_linkEvents.clear();
    }
    LinkPeer peer(false, {});
    auto functions = attachLiveKitHost(peer.programEnd(), 300ms);
    functions.initialize(&recordLinkEvent, false, "cpp", "0");
    const std::vector<std::int16_t> second(48000 * 8);
    bool taken = true;
    for (int i = 0; i < 64 && taken; ++i)
        taken = functions.capture(1, static_cast<std::uint64_t>(i + 1), second.data(), 48000, 8, 48000);
    EXPECT_FALSE(taken) << "the captures went on though nothing was read";
    EXPECT_TRUE(waitUntil([&] { return liveKitHostsRunning() == before; }));
    EXPECT_EQ(linkEvents(), std::vector<std::string>{"panic"});
    functions.dispose();
}

// The host's log lines reach the program's log cut to a length, at no level above an error
// whatever level the host names (one past the last would log even with logging off).
TEST(LiveKitHostLink, AHostsLogLineIsCutAndNoHigherThanAnError) {
    sonvela::test::LogCapture logs;
    LinkPeer peer(true, [](const host::Message& m, int fd) {
        if (m.kind == host::Kind::Initialize) {
            host::writeMessage(fd, host::Kind::Log, 255, std::string(100000, 'x'));
            host::writeMessage(fd, host::Kind::Log, 6, "at the level past the last");
            host::writeMessage(fd, host::Kind::Log, 2, "an ordinary line");
        }
        return true;
    });
    auto functions = attachLiveKitHost(peer.programEnd(), 300ms);
    functions.initialize(&recordLinkEvent, false, "cpp", "0");
    ASSERT_TRUE(waitUntil([&] { return logs.contains("an ordinary line"); }));
    int seen = 0;
    for (const auto& line : logs.lines()) {
        if (line.find("LiveKit host: x") != std::string::npos) {
            ++seen;
            EXPECT_EQ(line.rfind("[error]", 0), 0u) << line.substr(0, 40);
            EXPECT_LT(line.size(), 4200u);
        }
        if (line.find("at the level past the last") != std::string::npos) {
            ++seen;
            EXPECT_EQ(line.rfind("[error]", 0), 0u) << line;
        }
    }
    EXPECT_EQ(seen, 2);
    functions.dispose();
}

} // namespace
} // namespace sonvela::rtc
