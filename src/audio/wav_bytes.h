#pragma once
// A mono 16-bit PCM WAV file in memory. Generated audio (the interface sounds, the local service's
// stand-in voxlets) is written through this one place.

#include <cstdint>
#include <span>
#include <string>

namespace sonvela::audio {

inline std::string wavBytes(std::span<const std::int16_t> samples, std::uint32_t rate) {
    std::string out;
    const auto put16 = [&out](std::uint16_t v) {
        out.push_back(static_cast<char>(v & 0xff));
        out.push_back(static_cast<char>(v >> 8));
    };
    const auto put32 = [&put16](std::uint32_t v) {
        put16(static_cast<std::uint16_t>(v & 0xffff));
        put16(static_cast<std::uint16_t>(v >> 16));
    };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.reserve(44 + dataBytes);
    out += "RIFF";
    put32(36 + dataBytes);
    out += "WAVEfmt ";
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    out += "data";
    put32(dataBytes);
    for (const auto s : samples)
        put16(static_cast<std::uint16_t>(s));
    return out;
}

} // namespace sonvela::audio
