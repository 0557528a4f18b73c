// The room view's People list with 500 people present, under a real display (Xvfb): a refresh
// on a tick where nothing changed (the list is left alone), and a refresh after an active-speaker
// event (one row changes). The time is that of the room view's own refresh alone: two listeners
// on the session's change signal, one before the view's and one after, bracket it.

#include "context/app_context.h"
#include "hangout/session/session_fixture.h"
#include "kit/view_panel.h"
#include "ui/hangouts/hangout_room_view.h"
#include "wx_bench_main.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/sizer.h>

#include <chrono>
#include <memory>

namespace {

using namespace sonvela;
using Clock = std::chrono::steady_clock;

constexpr int kPeople = 500;

struct Room {
    Room() {
        // The answer for the hangout is set before joining, so the join can already read it.
        fixture.service.set(fixture.route("GET"),
                            {200, hangout::test::envelope({{"id", hangout::test::kHangout},
                                                           {"title", "Book club"},
                                                           {"owner", hangout::test::profile("me", "Me")}})});
        ok = fixture.joinAndConnect();
        // The member counts as one of the 500, so 499 peers are added. The wait below ends once
        // the session lists all of them.
        for (int i = 0; i < kPeople - 1 && ok; ++i)
            peers.push_back(
                fixture.space->addParticipant("p" + std::to_string(i), "Person " + std::to_string(i)));
        ok = ok && fixture.until([&] { return fixture.session->people().size() == kPeople; });
        // Connected before the view's init(), as the other listener is connected after it. Moving
        // either across that call would leave the view's refresh outside the measured span.
        before = fixture.session->changed.connect([this] { start = Clock::now(); });
        context.announcer = &fixture.announcer;
        context.hangout = fixture.session.get();
        // Replaced before the view is built, so a capture made through this seam is a fake one.
        ui::hangoutRoomSeams().makeCapture = [] { return std::make_unique<hangout::test::FakeMic>(); };
        frame = new wxFrame(nullptr, wxID_ANY, "roster", wxPoint(0, 0), wxSize(900, 700));
        view = new ui::HangoutRoomView(frame, context, *fixture.session);
        view->init();
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        frame->GetSizer()->Add(view, 1, wxEXPAND);
        frame->Show();
        after = fixture.session->changed.connect([this] { took = Clock::now() - start; });
        wxTheApp->ProcessPendingEvents();
    }
    // The listeners go first, because they write to this object. DestroyChildren() deletes the
    // view at once, while the session and context it refers to still exist; Destroy() on a frame
    // may only schedule the deletion, so pending events are processed after it.
    ~Room() {
        after.disconnect();
        before.disconnect();
        frame->DestroyChildren();
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }

    // Declared first and so destroyed last: the context holds pointers into it.
    hangout::test::SessionFixture fixture;
    app::AppContext context;
    std::vector<std::shared_ptr<rtc::LoopbackPeer>> peers;
    wxFrame* frame = nullptr;
    ui::HangoutRoomView* view = nullptr;
    Connection before, after;
    Clock::time_point start;
    // Zero means that no refresh has been timed since it was last cleared.
    Clock::duration took{};
    bool ok = false;
};

void BM_RosterRefreshUnchanged(benchmark::State& state) {
    Room room;
    if (!room.ok) {
        state.SkipWithError("the room did not fill");
        return;
    }
    for (auto _ : state) {
        // Calls the refresh directly with no change in between, so the signal and its two
        // listeners play no part here.
        const auto t0 = Clock::now();
        room.view->refresh();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    state.counters["people"] = kPeople;
}
BENCHMARK(BM_RosterRefreshUnchanged)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RosterRefreshActiveSpeaker(benchmark::State& state) {
    Room room;
    if (!room.ok) {
        state.SkipWithError("the room did not fill");
        return;
    }
    int next = 0;
    for (auto _ : state) {
        // Walks p0 to p498 and then starts again, so two iterations in a row never name the same
        // speaker and each event changes something.
        const std::string speaker = "p" + std::to_string(next++ % (kPeople - 1));
        // Cleared before the event, or the time of the previous refresh would satisfy the wait
        // below.
        room.took = {};
        room.fixture.space->setActiveSpeakers({speaker});
        // Both conditions are needed: the person's flag shows that this event was applied, and a
        // nonzero time shows that the listener after the view has run.
        const bool heard = room.fixture.until([&] {
            const auto* p = room.fixture.session->person(speaker);
            return p && p->speaking && room.took != Clock::duration{};
        });
        if (!heard) {
            state.SkipWithError("the speaker event did not arrive");
            return;
        }
        // Only the bracketed refresh is reported; the trip of the event through the room and the
        // polling are left out.
        state.SetIterationTime(std::chrono::duration<double>(room.took).count());
    }
    state.counters["people"] = kPeople;
}
// The count is fixed because the library would otherwise size the run by the reported times, which
// leave out the much longer wait for each event.
BENCHMARK(BM_RosterRefreshActiveSpeaker)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char** argv) {
    return runWxBenchmarks(argc, argv);
}
