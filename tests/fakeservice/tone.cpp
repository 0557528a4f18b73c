#include "fakeservice/tone.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>

namespace sonvela::fakeservice {

namespace {
constexpr int kRate = 8000;

void put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xffff));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}
} // namespace

std::string toneWav(const std::string& id, int seconds) {
    const auto frames = static_cast<std::uint32_t>(std::clamp(seconds, 1, 300) * kRate);
    const double base = 220.0 + static_cast<double>(std::hash<std::string>{}(id) % 220);
    std::string out;
    out.reserve(44 + frames * 2);
    out += "RIFF";
    put32(out, 36 + frames * 2);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, kRate);
    put32(out, kRate * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, frames * 2);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // One note per second, alternating a fifth apart.
        const double frequency = (i / kRate) % 2 == 0 ? base : base * 1.5;
        const double sample = 0.2 * std::sin(2.0 * std::numbers::pi * frequency * i / kRate);
        put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(sample * 32767.0)));
    }
    return out;
}

} // namespace sonvela::fakeservice
