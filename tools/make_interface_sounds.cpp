// Makes the interface sounds as WAV files (16-bit PCM, mono, 48 kHz), synthesised from short tones so
// that the build needs no recorded assets:
//   sonvela_make_sounds <folder>            new-message.wav, new-notification.wav and new-voxlet.wav
//   sonvela_make_sounds <folder> hangouts   the hangout sounds: join-stage.wav, join-audience.wav,
//                                           leave-stage.wav, leave-audience.wav, mute.wav, unmute.wav
//                                           and chat.wav
//   sonvela_make_sounds <folder> games      the game sounds: two FLAC takes of each name and the bank
//                                           that lists them, bank.json

#include "audio/wav_bytes.h"

#include <sndfile.h>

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

bool writeFlac(const std::filesystem::path& path, const std::vector<float>& samples) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    const auto wrote = sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    return sf_close(file) == 0 && wrote == static_cast<sf_count_t>(samples.size());
}

struct GameSound {
    const char* name;
    std::vector<Note> notes;
};

/// The names the table's events and the screens ask for. Each gets two takes a few cents apart, so
/// a sound heard twice in a row is not the very same.
int makeGameSounds(const std::filesystem::path& folder) {
    const std::vector<GameSound> sounds = {
        {"chime-turn", {{659.3, 0.0, 0.16, 0.9}, {987.8, 0.08, 0.26, 1.0}}},
        {"tap-soft", {{1046.5, 0.0, 0.06, 0.7}}},
        {"swish-soft", {{1568.0, 0.0, 0.05, 0.5}, {1396.9, 0.03, 0.06, 0.4}}},
        {"chime-good", {{784.0, 0.0, 0.12, 0.9}, {1046.5, 0.07, 0.12, 0.9}, {1318.5, 0.14, 0.24, 1.0}}},
        {"tone-bad", {{311.1, 0.0, 0.18, 1.0}, {277.2, 0.12, 0.24, 0.9}}},
        {"chime-end", {{1046.5, 0.0, 0.16, 1.0}, {784.0, 0.10, 0.16, 0.9}, {523.3, 0.20, 0.36, 0.9}}},
        {"chair-sit", {{196.0, 0.0, 0.10, 1.0}, {293.7, 0.05, 0.12, 0.7}}},
        {"chair-leave", {{293.7, 0.0, 0.10, 0.8}, {196.0, 0.05, 0.14, 1.0}}},
        {"chime-attention", {{880.0, 0.0, 0.14, 1.0}, {880.0, 0.18, 0.14, 1.0}}},
        {"clock-out", {{440.0, 0.0, 0.10, 1.0}, {220.0, 0.12, 0.30, 1.0}}},
        {"clock-tick", {{2093.0, 0.0, 0.03, 0.6}}},
        {"fanfare-win",
         {{523.3, 0.0, 0.12, 0.9},
          {659.3, 0.10, 0.12, 0.9},
          {784.0, 0.20, 0.12, 0.9},
          {1046.5, 0.30, 0.40, 1.0}}},
        {"buzz-refused", {{155.6, 0.0, 0.16, 1.0}, {164.8, 0.0, 0.16, 0.8}}},
    };
    std::string bank = "{\"bank\": 1, \"sounds\": {";
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        bank += std::string(i ? ", " : "") + "\"" + sounds[i].name + "\": {\"takes\": [";
        for (int take = 1; take <= 2; ++take) {
            auto notes = sounds[i].notes;
            for (auto& note : notes)
                note.frequency *= take == 1 ? 1.0 : 1.012; // about a fifth of a semitone up
            const std::string file = std::string(sounds[i].name) + "-" + std::to_string(take);
            if (!writeFlac(folder / (file + ".flac"), render(notes))) {
                std::fprintf(stderr, "can't write %s\n", (folder / (file + ".flac")).c_str());
                return 1;
            }
            bank += std::string(take > 1 ? ", " : "") + "{\"file\": \"" + file + "\"}";
        }
        bank += "]}";
    }
    bank += "}}\n";
    std::ofstream out(folder / "bank.json", std::ios::trunc);
    out << bank;
    return out ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const bool hangouts = argc == 3 && std::string(argv[2]) == "hangouts";
    const bool games = argc == 3 && std::string(argv[2]) == "games";
    if (argc != 2 && !hangouts && !games) {
        std::fprintf(stderr, "usage: %s <folder> [hangouts|games]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (games)
        return makeGameSounds(folder);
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
