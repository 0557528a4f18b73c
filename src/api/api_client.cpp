/*
 * Carries out single API exchanges: perform checks a request, builds the HTTP message, sends it
 * and turns the response into JSON or an Error. Checks that need no network come first, then
 * headers, body and time limits, then the transport. The configuration is constant and the stop
 * flag atomic, so workers can read both while shutdown sets the flag; perform tests it before
 * sending and again during the transfer.
 */
#include "api/api_client.h"

#include "api/api_errors.h"
#include "api/http/address_policy.h"
#include "build_settings.h"
#include "core/json_depth.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>

namespace sonvela::api {

namespace {

bool knownApiMethod(const std::string& method) {
    return method == "GET" || method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

bool sameOrigin(const http::Origin& a, const http::Origin& b) {
    return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

Error otherHostError() {
    return Error{0, "address", "Sonvela refused to send this request to another server", {}};
}

Result<http::Origin> baseOrigin(const std::string& baseUrl) {
    auto origin = http::originOf(baseUrl);
    if (!origin)
        return Error{0, "address", "Sonvela has no valid address for the server", {}};
    return origin;
}

} // namespace

// Trims in place and leaves the answer as it is when the limit or the `data.items` array is not
// there, so the record reader judges the shape. With limit "50" and 50,000 items the first 50
// stay; with 30 items nothing changes.
void keepToAskedPage(nlohmann::json& answer, const sdk::Request& request) {
    const auto limit = std::find_if(request.query.begin(), request.query.end(),
                                    [](const auto& pair) { return pair.first == "limit"; });
    if (limit == request.query.end() || !answer.is_object())
        return;
    const auto data = answer.find("data");
    if (data == answer.end() || !data->is_object())
        return;
    const auto items = data->find("items");
    std::size_t asked = 0;
    const auto& text = limit->second;
    // Nine characters hold at most 999,999,999, which fits std::size_t; from_chars refuses a minus
    // sign or a leading blank.
    if (items == data->end() || !items->is_array() || text.empty() || text.size() > 9 ||
        std::from_chars(text.data(), text.data() + text.size(), asked).ec != std::errc())
        return;
    if (items->size() > asked) {
        spdlog::info("api: {} {} -> {} items for a page of {}; the rest is dropped", request.method,
                     request.path, items->size(), asked);
        items->erase(items->begin() + static_cast<std::ptrdiff_t>(asked), items->end());
    }
}

Error unreadableAnswer(const sdk::Request& request, const std::string& readerText) {
    spdlog::info("api: {} {} -> unreadable answer: {}", request.method, request.path, readerText);
    return Error{0, "parse", "The service sent an answer Sonvela can't read", {}};
}

std::string clientIdText() {
    return std::string("desktop/") + build::kVersion + " (linux)";
}

// m_config is declared before m_baseOrigin and so is ready first; the origin is read from it
// because `config` has been moved from. An invalid base address is kept as an error that perform
// returns.
ApiClient::ApiClient(Executor& executor, TokenSource& tokens, http::HttpTransport& transport, Config config)
    : m_executor(executor), m_tokens(tokens), m_transport(transport), m_config(std::move(config)),
      m_baseOrigin(baseOrigin(m_config.baseUrl)) {}

void ApiClient::post(sdk::Request request) {
    // Built before the request is moved away, since the callback needs it for the log.
    std::string description = request.method + " " + request.path;
    call<sdk::Empty>(
        std::move(request), CancelToken(), [description = std::move(description)](Result<sdk::Empty> r) {
            if (!r)
                spdlog::debug("api: {} failed ({} {})", description, r.error().status, r.error().code);
        });
}

void ApiClient::withAccessToken(std::function<void(std::string)> callback, std::chrono::seconds minValidity) {
    m_tokens.withAccessToken(std::move(callback), minValidity);
}

void ApiClient::shutdown() {
    m_stopping.store(true);
}

Result<nlohmann::json> ApiClient::perform(const sdk::Request& request, const std::string& accessToken) const {
    if (stopping())
        return stoppingError();
    if (request.refused)
        return *request.refused;
    if (!knownApiMethod(request.method))
        return methodError(request.method);
    if (!m_baseOrigin)
        return m_baseOrigin.error();

    http::HttpRequest out;
    out.method = request.method;
    out.url = m_config.baseUrl + sdk::buildUrlPath(request);
    // The key and the token belong to the API's own host: a path that would reach another one
    // (through "@", a host suffix or the like) is refused rather than sent.
    const auto target = http::originOf(out.url);
    if (!target || !sameOrigin(target.value(), m_baseOrigin.value()))
        return otherHostError();

    out.headers = {
        {"X-API-Key", m_config.apiKey}, {"X-Client", m_config.clientId}, {"Accept", "application/json"}};
    if (!accessToken.empty())
        out.headers.emplace_back("Authorization", "Bearer " + accessToken);
    if (request.body) {
        // With the strict handler dump throws on text that is not valid UTF-8, so the request
        // fails here instead of going out altered.
        try {
            out.body = request.body->dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
        } catch (const nlohmann::json::exception&) {
            return Error{0, "encoding", "Sonvela couldn't send this because it holds unreadable text", {}};
        }
        out.headers.emplace_back("Content-Type", "application/json");
    } else if (request.rawBody) {
        out.body = *request.rawBody;
        out.headers.emplace_back("Content-Type", request.contentType);
    }
    // The request's own limit wins, then the raw-body one, then the general one; longestTimeout
    // can only shorten the result. A cap of 10 s turns the 180 s raw-body default into 10 s, while
    // a request asking for 5 s keeps 5 s.
    out.timeout = request.timeout   ? *request.timeout
                  : request.rawBody ? m_config.rawBodyTimeout
                                    : m_config.timeout;
    if (m_config.longestTimeout)
        out.timeout = std::min(out.timeout, *m_config.longestTimeout);
    out.connectTimeout = out.timeout; // no separate limit for setting up the connection
    // The origin check covered out.url alone, and a followed redirect could take the key
    // elsewhere. Left unfollowed, a 302 gives 302 / 100 = 3 and ends as an error below.
    out.followRedirects = false;
    // Returning false is how shutdown reaches a transfer that is already running.
    out.progress = [this](std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) { return !stopping(); };

    const auto response = m_transport.perform(out);
    if (!response || response.value().status / 100 != 2) {
        Error error = networkError(response);
        spdlog::info("api: {} {} -> {} {}", request.method, request.path, error.status, error.code);
        return error;
    }
    const std::string& body = response.value().body;
    if (body.empty()) {
        // "No content" says so; any other status owed a body, and records refuse the null (read<T>).
        const int status = response.value().status;
        return status == 204 || status == 205 ? nlohmann::json::object() : nlohmann::json();
    }
    // Nested past the limit reads as unreadable: copying such a value would overflow the stack.
    const bool shallow = jsonDepthWithin(body);
    // With exceptions off, bad JSON comes back as a discarded value; text nested too deep gets the
    // same value without being parsed, so one test handles both.
    auto parsed = shallow ? nlohmann::json::parse(body, nullptr, false)
                          : nlohmann::json(nlohmann::json::value_t::discarded);
    if (parsed.is_discarded()) {
        spdlog::info("api: {} {} -> {} {}", request.method, request.path, response.value().status,
                     shallow ? "not JSON" : "JSON nested past the depth limit");
        // The error keeps the 2xx status, so dispatch, which renews the token only on 401, does
        // not send the request again.
        return Error{response.value().status, "parse", "The server sent something unreadable", {}};
    }
    return parsed;
}

} // namespace sonvela::api
