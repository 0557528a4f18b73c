#pragma once
// Audio devices chosen by display name. A choice is stored as a name so it survives restarts and a
// device unplugged for a while; it is resolved only when a device opens.

#include <optional>
#include <string>
#include <vector>

namespace sonvela::audio {

/// 1 playback, 2 capture; any other value counts as capture.
enum class DeviceKind { Playback = 1, Capture = 2 };

/// Display names of the devices of a kind, the system default first; empty when audio is unavailable.
std::vector<std::string> deviceNames(DeviceKind kind);
std::vector<std::string> playbackDeviceNames();
std::vector<std::string> captureDeviceNames();

/// The name to open for a stored choice: none for an empty name (open the default) and, with a warning,
/// none when no device of that kind has exactly that name.
std::optional<std::string> resolveDevice(DeviceKind kind, const std::string& name);

/// The process-wide chosen output device name (empty: the system default).
std::string outputDeviceName();
/// Stores the chosen output name; open devices follow on their next stream or sound.
void setOutputDeviceName(std::string name);

} // namespace sonvela::audio
