/*
 * Speaks through a speech-dispatcher connection that initialize opens and the destructor closes.
 * The connection pointer is the whole state: while it is null, output reports failure and stop
 * does nothing, and initialize can be tried again after a failure.
 */
#include "a11y/speechd_backend.h"

#include <libspeechd.h>

#include <cstdlib>

namespace sonvela::a11y {

namespace {

class SpeechDispatcherBackend final : public SpeechBackend {
public:
    ~SpeechDispatcherBackend() override {
        if (m_connection)
            spd_close(m_connection);
    }

    int initialize() override {
        if (m_connection)
            return kBackendAlreadyStarted;
        char* error = nullptr;
        // Autospawn lets a desktop without a running daemon start one, as screen readers do.
        m_connection = spd_open2("sonvela", "announcements", nullptr, SPD_MODE_SINGLE, nullptr, 1, &error);
        if (error)
            std::free(error);
        return m_connection ? kBackendStarted : kBackendFailed;
    }

    int output(const std::string& text, bool interrupt) override {
        if (!m_connection)
            return kBackendFailed;
        // The cancel has to come before spd_say; the other way round it would discard the new text
        // too.
        if (interrupt)
            spd_cancel(m_connection);
        // spd_say returns a negative number on failure, while SpeechBackend promises 0 for
        // success.
        return spd_say(m_connection, SPD_TEXT, text.c_str()) >= 0 ? 0 : kBackendFailed;
    }

    void stop() override {
        if (m_connection)
            spd_cancel(m_connection);
    }

    std::string name() const override { return "speech-dispatcher"; }

private:
    SPDConnection* m_connection = nullptr;
};

} // namespace

std::unique_ptr<SpeechBackend> makeSpeechDispatcherBackend() {
    return std::make_unique<SpeechDispatcherBackend>();
}

} // namespace sonvela::a11y
