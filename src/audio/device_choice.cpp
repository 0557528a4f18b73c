/*
 * Lists the audio devices of a kind through the platform layer, matches stored names against that
 * list and holds the process-wide output choice. Each listing asks the back-end afresh between an
 * acquire and a release of the audio context; nothing is cached here. The chosen output name is
 * kept unchecked under its own lock, and resolveDevice does the matching.
 */
#include "audio/device_choice.h"

#include "platform/audio/audio_device.h"

#include <spdlog/spdlog.h>

#include <mutex>

namespace sonvela::audio {

namespace {

constexpr uint32_t kMaxDevices = 256;

std::mutex g_outputLock;
std::string g_outputName;

SvAudioKind toSv(DeviceKind kind) {
    return kind == DeviceKind::Playback ? SV_AUDIO_PLAYBACK : SV_AUDIO_CAPTURE;
}

/// The devices of a kind in the back-end's order, with their default marks.
std::vector<SvAudioDeviceInfo> listDevices(DeviceKind kind) {
    if (sv_audio_context_acquire() != SV_AUDIO_OK)
        return {};
    // The layer fills at most `max` entries and reports how many it filled, so ask with room to spare.
    std::vector<SvAudioDeviceInfo> infos(kMaxDevices);
    uint32_t count = 0;
    if (sv_audio_list_devices(toSv(kind), infos.data(), kMaxDevices, &count) == SV_AUDIO_OK)
        infos.resize(count);
    else
        infos.clear();
    // Reached whether or not the listing worked, so it pairs with the acquire above; a failed
    // acquire has already returned and owes no release.
    sv_audio_context_release();
    return infos;
}

} // namespace

std::vector<std::string> deviceNames(DeviceKind kind) {
    std::vector<std::string> names;
    for (const auto& info : listDevices(kind)) {
        // The default goes to the front and the rest keep the back-end's order: A, B (default), C
        // gives B, A, C.
        if (info.isDefault)
            names.insert(names.begin(), info.name);
        else
            names.emplace_back(info.name);
    }
    return names;
}

std::vector<std::string> playbackDeviceNames() {
    return deviceNames(DeviceKind::Playback);
}
std::vector<std::string> captureDeviceNames() {
    return deviceNames(DeviceKind::Capture);
}

std::optional<std::string> resolveDevice(DeviceKind kind, const std::string& name) {
    if (name.empty())
        return std::nullopt;
    for (const auto& info : listDevices(kind))
        if (name == info.name)
            return name;
    spdlog::warn("audio: \"{}\" isn't there, using the default", name);
    return std::nullopt;
}

std::string outputDeviceName() {
    std::lock_guard lock(g_outputLock);
    return g_outputName;
}

void setOutputDeviceName(std::string name) {
    std::lock_guard lock(g_outputLock);
    g_outputName = std::move(name);
}

} // namespace sonvela::audio
