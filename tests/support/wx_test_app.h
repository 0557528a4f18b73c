#pragma once
// GUI tests run with a real wx application under Xvfb. The library provides main(): it starts wx,
// runs every GoogleTest case on the UI thread, and shuts wx down.

#include <chrono>
#include <functional>

namespace sonvela::test {

/// Processes pending wx events until `done` holds or `limit` passes; true when it holds.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

/// Processes the events that are pending now.
void pumpPending();

} // namespace sonvela::test
