#include "kit/reload_gate.h"
#include "support/wx_test_app.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

using sonvela::test::pumpPending;
using sonvela::test::pumpUntil;

namespace {

// A list that records each reload it was asked to send and keeps the ticket as its request would.
struct GatedList {
    std::vector<kit::ReloadGate::Ticket> outstanding;
    int started = 0;
    kit::ReloadGate gate{[this](kit::ReloadGate::Ticket ticket) {
        ++started;
        outstanding.push_back(std::move(ticket));
    }};

    /// The oldest request's answer has been handled.
    void answer() {
        ASSERT_FALSE(outstanding.empty());
        outstanding.erase(outstanding.begin());
    }
};

TEST(ReloadGate, ABurstWhileOneIsOnItsWayGivesOneMoreReloadAfterIt) {
    GatedList list;
    for (int event = 0; event < 50; ++event)
        list.gate.request();
    EXPECT_EQ(list.started, 1);
    EXPECT_TRUE(list.gate.inFlight());
    EXPECT_TRUE(list.gate.waiting());

    list.answer();
    ASSERT_TRUE(pumpUntil([&] { return list.started == 2; }));
    pumpPending();
    EXPECT_EQ(list.started, 2) << "fifty asks: the one on its way and one after it";
    EXPECT_FALSE(list.gate.waiting());

    list.answer();
    pumpPending();
    EXPECT_EQ(list.started, 2) << "nothing was asked for meanwhile";
    EXPECT_FALSE(list.gate.inFlight());
    list.gate.request();
    EXPECT_EQ(list.started, 3) << "an idle gate starts at once";
}

TEST(ReloadGate, ARequestDroppedOnAWorkerStillFreesTheGate) {
    GatedList list;
    list.gate.request();
    list.gate.request();
    // An answer dropped for a closed page is destroyed on a worker, its ticket with it.
    auto ticket = std::move(list.outstanding.back());
    list.outstanding.clear();
    std::thread([ticket = std::move(ticket)]() mutable { ticket = {}; }).join();
    ASSERT_TRUE(pumpUntil([&] { return list.started == 2; }));
    EXPECT_TRUE(list.gate.inFlight());
}

TEST(ReloadGate, ATicketOutlivingItsGateEndsQuietly) {
    std::optional<kit::ReloadGate::Ticket> kept;
    int started = 0;
    {
        kit::ReloadGate gate([&](kit::ReloadGate::Ticket ticket) {
            ++started;
            kept = std::move(ticket);
        });
        gate.request();
        gate.request();
    }
    kept.reset();
    pumpPending();
    EXPECT_EQ(started, 1);
}

} // namespace
