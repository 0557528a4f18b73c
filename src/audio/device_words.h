#pragma once
// What the member hears of a sound device that went with the sound server and came back: once each,
// wherever the device was playing or recording.

namespace sonvela::audio {

inline constexpr const char* kSoundDeviceLost = "The sound device was lost; waiting for it to come back.";
inline constexpr const char* kSoundDeviceBack = "The sound device is back.";

} // namespace sonvela::audio
