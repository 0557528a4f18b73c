#pragma once
// One client per user session: a second start asks the first to come forward and ends.

#include <filesystem>
#include <functional>
#include <memory>

namespace sonvela::platform {
class InstanceListener;
}

namespace sonvela::app {

inline constexpr const char* kInstanceName = "Sonvela.Desktop.Instance";
inline constexpr const char* kShowRunningName = "Sonvela.Desktop.ShowRunning";
/// Held for the moment of the check only, so two starts never check at once.
inline constexpr const char* kInstanceCheckName = "Sonvela.Desktop.Check.lock";

/// The private folder that holds the instance lock and socket.
std::filesystem::path instanceFolder();

/// True when this process may go on (it is the first, or the check could not be made); false when
/// another instance runs and has been asked to come forward. The lock is held until the process ends.
bool ensureSingleInstance();

/// Starts answering "come forward" requests of later starts; `onShow` runs on the listener's thread.
std::unique_ptr<platform::InstanceListener> listenForShowRequests(std::function<void()> onShow);

} // namespace sonvela::app
