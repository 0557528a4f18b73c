#pragma once
// What goes wrong with the answers to changes the service made, on request: answers held late
// ("/dev/late-answers") and answers lost ("/dev/lost-answers": a gateway's 504, or the connection
// reset with no answer at all), as a member meets when the service is slow or a proxy or the
// network fails between the service and the program.

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace sonvela::fakeservice {

/// Whether `method` `path` is a change of the API (not a read, not a control or storage request).
bool isApiChange(const std::string& method, const std::string& path);

class LateAnswers {
public:
    /// From now on the answers to changes (to `path` only, when not empty) are held `wait` after the
    /// change was made; zero answers at once again.
    void hold(std::chrono::milliseconds wait, std::string path);
    /// How long the answer to the change just made waits.
    std::chrono::milliseconds waitFor(const std::string& method, const std::string& path) const;

private:
    mutable std::mutex m_mutex;
    std::chrono::milliseconds m_wait{0};
    std::string m_path;
};

class LostAnswers {
public:
    enum class Fault { GatewayTimeout, Reset };

    /// From now on the next `count` changes (to `path` only, when not empty) get `fault`.
    void arm(Fault fault, int count, std::string path);
    /// Whether the change just made (`method` `path`, answered `status`) loses its answer, and how;
    /// counts it when it does. Only a change that the service made (2xx) counts.
    std::optional<Fault> take(const std::string& method, const std::string& path, int status);
    /// How many answers are still to be lost.
    int left() const;

private:
    mutable std::mutex m_mutex;
    Fault m_fault = Fault::GatewayTimeout;
    int m_left = 0;
    std::string m_path;
};

/// Turns `res` into what a gateway says when the service behind it is too slow: 504 with an HTML
/// body of its own, none of the service's.
void answerAsGatewayTimeout(httplib::Response& res);
/// Resets the connection `req` came on (RST, no answer); the server's own write of the answer
/// then fails quietly. False when the connection can't be found.
bool resetConnection(const httplib::Request& req);

} // namespace sonvela::fakeservice
