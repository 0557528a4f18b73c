/*
 * Fixes the contract between a signal and the connections it hands out: who is called, in what
 * order, and what ends a listener's life. Most tests count calls or log them in a vector, then
 * change connections or move the signal between emissions and compare.
 */
#include "core/signal.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace sonvela;

TEST(Signal, ListenersRunInConnectOrderUntilTheirConnectionGoes) {
    Signal<int> signal;
    std::vector<std::string> calls;
    auto a = signal.connect([&](int v) { calls.push_back("a" + std::to_string(v)); });
    std::optional<Connection> b = signal.connect([&](int v) { calls.push_back("b" + std::to_string(v)); });
    signal.emit(1);
    // Destroying the connection is enough to remove its listener; no disconnect() is needed.
    b.reset();
    signal.emit(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "a2"}));
}

TEST(Signal, ChangesDuringAnEmissionFollowTheSnapshotRules) {
    Signal<> signal;
    std::vector<std::string> calls;
    // Declared ahead of the listeners because the first one captures all three by reference and
    // changes them while it runs.
    Connection self, later, added;
    self = signal.connect([&] {
        calls.push_back("self");
        self.disconnect(); // keeps running to its end
        later.disconnect();
        added = signal.connect([&] { calls.push_back("added"); });
        calls.push_back("self-end");
    });
    later = signal.connect([&] { calls.push_back("later"); });
    // The listener dropped before its turn is skipped, and the one connected during the emission
    // waits for the next, so only "self" and "self-end" are logged.
    signal.emit();
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "self-end"}));
    signal.emit();
    EXPECT_EQ(calls.back(), "added");
}

TEST(Signal, ConnectionOutlivingItsSignalIsHarmless) {
    Connection c;
    {
        Signal<const std::string&> signal;
        c = signal.connect([](const std::string&) {});
        EXPECT_TRUE(c.connected());
    }
    EXPECT_FALSE(c.connected());
    c.disconnect();
}

TEST(Signal, MoveAssignmentRemovesTheOverwrittenListener) {
    Signal<> signal;
    int first = 0, second = 0;
    Connection a = signal.connect([&] { ++first; });
    Connection b = signal.connect([&] { ++second; });
    // The listener that a held so far must go with the assignment, or first would be counted too;
    // b's listener stays connected under its new owner.
    a = std::move(b);
    signal.emit();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    Connection moved = std::move(a);
    signal.emit();
    EXPECT_EQ(second, 2);
}

TEST(Signal, ReferenceArgumentsAndThrowingListeners) {
    Signal<bool&> veto;
    auto setter = veto.connect([](bool& flag) { flag = true; });
    bool seen = false;
    auto reader = veto.connect([&](bool& flag) { seen = flag; });
    bool flag = false;
    // One bool passes through both listeners: the setter connected first, so the reader already
    // sees true.
    veto.emit(flag);
    EXPECT_TRUE(seen);

    Signal<> throwing;
    int after = 0;
    bool shouldThrow = true;
    auto t = throwing.connect([&] {
        if (shouldThrow)
            throw std::runtime_error("x");
    });
    auto n = throwing.connect([&] { ++after; });
    // The exception leaves emit() at the listener that threw, so the one connected after it isn't
    // reached.
    EXPECT_THROW(throwing.emit(), std::runtime_error);
    EXPECT_EQ(after, 0);
    shouldThrow = false;
    // A throw must not leave the signal stuck: both listeners are still connected and run.
    throwing.emit();
    EXPECT_EQ(after, 1);
}

TEST(Signal, MovedSignalKeepsItsConnectionsWorking) {
    Signal<> original;
    int calls = 0;
    auto c = original.connect([&] { ++calls; });
    Signal<> moved = std::move(original);
    moved.emit();
    EXPECT_EQ(calls, 1);
    c.disconnect();
    moved.emit();
    EXPECT_EQ(calls, 1);
}

TEST(Signal, AMovedFromSignalStaysUsableAndApart) {
    Signal<int> original;
    int movedCalls = 0, laterCalls = 0;
    auto kept = original.connect([&](int) { ++movedCalls; });
    Signal<int> moved = std::move(original);
    original.emit(1); // NOLINT(bugprone-use-after-move): what is tested
    EXPECT_EQ(original.size(), 0u);
    auto later = original.connect([&](int) { ++laterCalls; });
    original.emit(2);
    moved.emit(3);
    // Only emit(3) counts here, since the listener went along with the move and emissions 1 and 2
    // on the emptied signal don't reach it.
    EXPECT_EQ(movedCalls, 1);
    EXPECT_EQ(laterCalls, 1);

    Signal<int> assigned;
    assigned = std::move(moved);
    moved.emit(4); // NOLINT(bugprone-use-after-move)
    assigned.emit(5);
    EXPECT_EQ(movedCalls, 2);
    // This connection was made after the move, so it has to find its listener in the original
    // signal's new state, not in the moved one.
    later.disconnect();
    original.emit(6);
    EXPECT_EQ(laterCalls, 1);
}
