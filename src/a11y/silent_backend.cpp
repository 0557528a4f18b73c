/*
 * Supplies a backend that starts at once, reports success for each text and drops it, so it is
 * driven like the outputs that speak.
 */
#include "a11y/silent_backend.h"

namespace sonvela::a11y {

namespace {
class SilentBackend final : public SpeechBackend {
public:
    int initialize() override { return kBackendStarted; }
    int output(const std::string&, bool) override { return 0; }
    void stop() override {}
    std::string name() const override { return "silent"; }
};
} // namespace

std::unique_ptr<SpeechBackend> makeSilentBackend() {
    return std::make_unique<SilentBackend>();
}

} // namespace sonvela::a11y
