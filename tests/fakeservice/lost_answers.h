#pragma once
// Answers the service loses after it acted ("/dev/lost-answers"): the next changes are made, and then
// their answer is a gateway's 504 or the connection is reset with no answer at all, as a member meets
// when a proxy or the network fails between the service and the program.

#include <httplib.h>

#include <mutex>
#include <optional>
#include <string>

namespace sonvela::fakeservice {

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
