// A program that plays a sine through the sound server until it is killed, for the program sound
// tests. Arguments: frequency in Hz, then milliseconds to wait before the stream opens.
#include <pulse/simple.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    const float freq = argc > 1 ? float(std::atof(argv[1])) : 1000.0f;
    const int delayMs = argc > 2 ? std::atoi(argv[2]) : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 48000, 2};
    int error = 0;
    pa_simple* s = pa_simple_new(nullptr, "sine player", PA_STREAM_PLAYBACK, nullptr, "sine", &spec, nullptr,
                                 nullptr, &error);
    if (!s)
        return 1;
    std::vector<float> block(2 * 480);
    uint64_t n = 0;
    for (;;) {
        for (size_t i = 0; i < 480; ++i, ++n) {
            const float v = 0.5f * std::sin(2.0f * 3.14159265f * freq * float(n % 48000) / 48000.0f);
            block[2 * i] = block[2 * i + 1] = v;
        }
        if (pa_simple_write(s, block.data(), block.size() * sizeof(float), &error) < 0)
            return 2;
    }
}
