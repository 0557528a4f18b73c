// How long the window stops answering while a hangout is entered and left: the program's main
// window on the seeded local service, signed in, with the hangout session over a loopback room and
// the engine's own stage (the sound device of SONVELA_BENCH_AUDIO: "sdl", the default, on a
// private PulseAudio server the benchmark starts when Debian's pulseaudio is here, or "manual").
// A probe thread asks the UI thread to answer every 2 ms; the longest wait for an
// answer is the longest stall. Measured from Enter on the hangout's row until the room's People
// list holds its people and the hangout's table page is in, and from Leave until the list of
// hangouts is back with its rows. The window runs in the toolkit's own event loop meanwhile, idle
// passes included, as in the program. Needs a display: run under xvfb-run. Prints the figures;
// asserts nothing.

#include "app/hangout_link.h"
#include "core/named_thread.h"
#include "private_sound_server.h"
#include "program_fixture.h"
#include "support/temp_dir.h"
#include "ui/hangouts/hangout_view.h"
#include "ui/hangouts/hangouts_view.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace sonvela::app {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRounds = 10;

/// Asks the UI thread to answer every 2 ms and keeps the longest wait since the last take.
class StallProbe {
public:
    StallProbe()
        : m_thread("stall-probe", [state = m_state](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  if (!state->waiting.exchange(true)) {
                      const auto asked = Clock::now();
                      // The state is shared: an answer still queued when the probe goes finds it.
                      wxTheApp->CallAfter([state, asked] {
                          const auto waited = (Clock::now() - asked).count();
                          auto longest = state->longest.load();
                          while (waited > longest && !state->longest.compare_exchange_weak(longest, waited)) {
                          }
                          state->waiting = false;
                      });
                  }
                  std::this_thread::sleep_for(2ms);
              }
          }) {}
    /// The longest wait since the last call, in milliseconds.
    double take() {
        return std::chrono::duration<double, std::milli>(Clock::duration(m_state->longest.exchange(0)))
            .count();
    }

private:
    struct State {
        std::atomic<bool> waiting{false};
        std::atomic<Clock::rep> longest{0};
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    NamedThread m_thread;
};

/// Runs the toolkit's event loop, as the program's main loop does, until `done` holds or `limit`
/// has passed; the tests' pump leaves out the idle passes a window's work may wait for.
bool loopUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    if (done())
        return true;
    const auto deadline = Clock::now() + limit;
    bool held = false;
    wxGUIEventLoop loop;
    wxTimer check;
    check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        held = done();
        if (held || Clock::now() >= deadline)
            loop.Exit();
    });
    check.Start(2);
    loop.Run();
    return held;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

class HangoutJoinBench : public ProgramFixture {
protected:
    static void SetUpTestSuite() {
        ProgramFixture::SetUpTestSuite();
        const char* audio = std::getenv("SONVELA_BENCH_AUDIO");
        const std::string backend = audio && *audio ? audio : "sdl";
        // A desktop's sound server rather than whatever device the machine lacks or has.
        if (backend == "sdl" && bench::PrivateSoundServer::installed()) {
            soundFolder = std::make_unique<test::TempDir>();
            pulse = std::make_unique<bench::PrivateSoundServer>(soundFolder->path() / "pulse",
                                                                std::vector<std::string>{"member", "mouth"});
            if (pulse->ready())
                for (const auto& entry : pulse->clientEnvironment("member", "mouth.monitor")) {
                    const auto equals = entry.find('=');
                    setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
                }
            else
                std::fprintf(stderr,
                             "the private sound server didn't start; playing on the default device\n");
        }
        sv_audio_set_backend(backend.c_str());
    }
    static void TearDownTestSuite() {
        ProgramFixture::TearDownTestSuite();
        pulse.reset();
        soundFolder.reset();
    }
    static inline std::unique_ptr<test::TempDir> soundFolder;
    static inline std::unique_ptr<bench::PrivateSoundServer> pulse;
    void wireHangout(hangout::HangoutSession::Services& services) override {
        services.stage.reset(); // the engine's own stage
    }
    // As the program wires its window to the session.
    void adjustFrame(MainFrame::Options& options) override {
        controls = std::make_unique<SessionControls>(*session);
        options.hangout = controls.get();
        left = session->left.connect([this](const std::string&) {
            if (frame)
                frame->rebuildRoot(Tab::Hangouts);
        });
    }
    void TearDown() override {
        left.disconnect();
        ProgramFixture::TearDown();
    }

    std::unique_ptr<SessionControls> controls;
    Connection left;
};

TEST_F(HangoutJoinBench, LongestStallAtJoinAndLeave) {
    frame->selectTab(Tab::Hangouts);
    auto* stack = frame->stackOf(Tab::Hangouts);
    ASSERT_NE(stack, nullptr);
    std::vector<double> joins, leaves, joinCalls, leaveCalls;
    StallProbe probe;
    for (int round = 0; round < kRounds; ++round) {
        auto* list = dynamic_cast<ui::HangoutsView*>(stack->top());
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(loopUntil([&] { return list->source().count() > 0; }));
        loopUntil([] { return false; }, 300ms);

        probe.take();
        auto start = Clock::now();
        list->list()->onActivate(0);
        joinCalls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        ASSERT_TRUE(loopUntil(
            [&] {
                auto* page = dynamic_cast<ui::HangoutView*>(stack->top());
                return page && session->state() == hangout::HangoutState::Connected && page->room() &&
                       !page->room()->roster().people.empty() && page->hasTable();
            },
            20s))
            << "state " << static_cast<int>(session->state()) << ", page "
            << (dynamic_cast<ui::HangoutView*>(stack->top()) != nullptr) << ", spoken "
            << (announcer.spoken.empty() ? std::string() : announcer.spoken.back().text);
        joins.push_back(probe.take());
        loopUntil([] { return false; }, 300ms);

        auto* page = dynamic_cast<ui::HangoutView*>(stack->top());
        ASSERT_NE(page, nullptr);
        auto* leave = page->room()->leaveButton();
        probe.take();
        start = Clock::now();
        wxCommandEvent press(wxEVT_BUTTON, leave->GetId());
        press.SetEventObject(leave);
        leave->ProcessWindowEvent(press);
        leaveCalls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        ASSERT_TRUE(loopUntil(
            [&] {
                auto* back = dynamic_cast<ui::HangoutsView*>(stack->top());
                return back && back->source().count() > 0 && !session->leavePending();
            },
            20s));
        leaves.push_back(probe.take());
    }
    const auto line = [](const char* what, const std::vector<double>& v) {
        std::printf("%-34s median %7.1f ms  max %7.1f ms\n", what, median(v),
                    *std::max_element(v.begin(), v.end()));
    };
    std::printf("%d rounds, audio backend %s\n", kRounds, sv_audio_backend_name());
    line("longest stall, Enter to the room", joins);
    line("  of it in the Enter itself", joinCalls);
    line("longest stall, Leave to the list", leaves);
    line("  of it in the Leave itself", leaveCalls);
}

} // namespace
} // namespace sonvela::app
