#pragma once
// An Announcer for the tests of screens and services: keeps every spoken text with its mode.

#include "a11y/announcer.h"

#include <string>
#include <utility>
#include <vector>

namespace sonvela::a11y {

class RecordingAnnouncer final : public Announcer {
public:
    struct Spoken {
        std::string text;
        int mode = kQueue;
    };

    void speak(const std::string& text, int mode) override {
        if (text.empty())
            return;
        m_last = text;
        spoken.push_back({text, mode});
    }
    void stop() override { ++stops; }
    std::string backendName() override { return m_backend; }
    std::vector<std::string> backendNames() override { return {"silent"}; }
    bool selectBackend(const std::string& name) override {
        m_backend = name.empty() ? "silent" : name;
        return name.empty() || name == "silent";
    }
    std::string lastText() override { return m_last; }
    bool screenReaderRunning() const override { return screenReader; }

    /// The texts spoken so far, in order.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& s : spoken)
            out.push_back(s.text);
        return out;
    }

    std::vector<Spoken> spoken;
    int stops = 0;
    bool screenReader = false; ///< what screenReaderRunning answers

private:
    std::string m_backend = "silent";
    std::string m_last;
};

} // namespace sonvela::a11y
