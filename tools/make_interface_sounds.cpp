// Makes the interface sounds as WAV files (16-bit PCM, mono, 48 kHz), synthesised from short tones so
// that the build needs no recorded assets:
//   sonvela_make_sounds <folder>            new-message.wav, new-notification.wav and new-voxlet.wav
//   sonvela_make_sounds <folder> hangouts   the hangout sounds: join-stage.wav, join-audience.wav,
//                                           leave-stage.wav, leave-audience.wav, mute.wav, unmute.wav
//                                           and chat.wav

#include "audio/wav_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int kRate = 48000;

/// One struck note: a tone with a few overtones under a fast attack and an exponential decay.
struct Note {
    double frequency;
    double startSeconds;
    double lengthSeconds;
    double level;
};

std::vector<float> render(const std::vector<Note>& notes) {
    double end = 0;
    for (const auto& note : notes)
        end = std::max(end, note.startSeconds + note.lengthSeconds);
    std::vector<float> samples(static_cast<std::size_t>(end * kRate) + 1, 0.0f);
    constexpr double overtones[][2] = {{1.0, 1.0}, {2.0, 0.35}, {3.0, 0.12}};
    for (const auto& note : notes) {
        const auto first = static_cast<std::size_t>(note.startSeconds * kRate);
        const auto count = static_cast<std::size_t>(note.lengthSeconds * kRate);
        for (std::size_t i = 0; i < count && first + i < samples.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double attack = std::min(1.0, t / 0.004);
            const double release = std::min(1.0, (note.lengthSeconds - t) / 0.01);
            const double envelope = attack * release * std::exp(-t * 5.0 / note.lengthSeconds);
            double value = 0;
            for (const auto& [multiple, weight] : overtones)
                value += weight * std::sin(2.0 * std::numbers::pi * note.frequency * multiple * t);
            samples[first + i] += static_cast<float>(note.level * envelope * value);
        }
    }
    float peak = 0;
    for (float s : samples)
        peak = std::max(peak, std::abs(s));
    if (peak > 0)
        for (auto& s : samples)
            s = s / peak * 0.7f;
    return samples;
}

bool writeWav(const std::filesystem::path& path, const std::vector<float>& samples) {
    std::vector<std::int16_t> pcm;
    pcm.reserve(samples.size());
    for (float s : samples)
        pcm.push_back(static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767)));
    const auto out = sonvela::audio::wavBytes(pcm, kRate);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char** argv) {
    const bool hangouts = argc == 3 && std::string(argv[2]) == "hangouts";
    if (argc != 2 && !hangouts) {
        std::fprintf(stderr, "usage: %s <folder> [hangouts]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    struct Sound {
        const char* file;
        std::vector<Note> notes;
    };
    const std::vector<Sound> appSounds = {
        // Two rising notes: a message arrived.
        {"new-message.wav", {{784.0, 0.0, 0.14, 1.0}, {1174.7, 0.09, 0.22, 0.9}}},
        // One bell: a notification.
        {"new-notification.wav", {{880.0, 0.0, 0.40, 1.0}}},
        // A quick three-note rise: a new voxlet from someone followed.
        {"new-voxlet.wav", {{523.3, 0.0, 0.18, 0.9}, {659.3, 0.07, 0.18, 0.9}, {784.0, 0.14, 0.24, 1.0}}},
    };
    // Coming up is a rise, going down a fall; the stage sits a fifth above the audience.
    const std::vector<Sound> hangoutSounds = {
        {"join-stage.wav", {{587.3, 0.0, 0.12, 0.9}, {880.0, 0.08, 0.22, 1.0}}},
        {"join-audience.wav", {{392.0, 0.0, 0.12, 0.9}, {587.3, 0.08, 0.22, 1.0}}},
        {"leave-stage.wav", {{880.0, 0.0, 0.12, 1.0}, {587.3, 0.08, 0.22, 0.9}}},
        {"leave-audience.wav", {{587.3, 0.0, 0.12, 1.0}, {392.0, 0.08, 0.22, 0.9}}},
        // A low click to mute, a higher one to unmute.
        {"mute.wav", {{330.0, 0.0, 0.08, 1.0}}},
        {"unmute.wav", {{660.0, 0.0, 0.08, 1.0}}},
        // A soft high tick: a chat line.
        {"chat.wav", {{1318.5, 0.0, 0.10, 0.8}, {1568.0, 0.05, 0.12, 0.6}}},
    };
    for (const auto& sound : hangouts ? hangoutSounds : appSounds) {
        if (!writeWav(folder / sound.file, render(sound.notes))) {
            std::fprintf(stderr, "can't write %s\n", (folder / sound.file).c_str());
            return 1;
        }
    }
    return 0;
}
