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

/// Deletes the windows that were closed and wait for idle time, so none outlives the services its
/// screens point at.
void deleteClosedWindows();

} // namespace sonvela::test
