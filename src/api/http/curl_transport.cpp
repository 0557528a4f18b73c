/*
 * Performs one HTTP exchange with libcurl and turns the outcome into a response or an Error.
 * CurlTransport::perform sets up a fresh easy handle and a Transfer, which the socket, header,
 * body and progress callbacks fill in while libcurl runs. With a cancel switch the exchange runs
 * in performCancellable's own loop, otherwise in curl_easy_perform. A failed run goes to
 * transportError, which needs both the Transfer's flags and the still open handle to tell a stop,
 * a lost answer and an unsent request apart.
 */
#include "api/http/curl_transport.h"

#include "api/http/cancel_switch.h"

#include <curl/curl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <exception>
#include <mutex>

namespace sonvela::http {

namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

/// A header list that stays valid for the whole exchange.
class HeaderList {
public:
    void add(const std::string& line) {
        // Append returns the head of the list, or null on failure, in which case the old list is
        // untouched and still owned by m_list.
        curl_slist* grown = curl_slist_append(m_list.get(), line.c_str());
        if (grown == nullptr)
            throw std::bad_alloc();
        // Once the list has an entry, the returned head is the pointer already held. Without the
        // release, reset would free the very list it is about to keep.
        m_list.release();
        m_list.reset(grown);
    }
    curl_slist* get() const { return m_list.get(); }

private:
    std::unique_ptr<curl_slist, ListDeleter> m_list;
};

void globalInit() {
    // curl_global_init is not thread-safe on every build; run it once before the first handle.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Names are compared exactly, so "get" is refused as unsupported.
const char* const kMethods[] = {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE"};

bool knownMethod(const std::string& method) {
    return std::find(std::begin(kMethods), std::end(kMethods), method) != std::end(kMethods);
}

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    // The size test must come first, since std::equal would otherwise read past the end of a
    // shorter text.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}

// Used on header parts: " text/html\r\n" becomes "text/html". A text of blanks only is emptied by
// the first erase, and the second then has nothing to do.
std::string trim(std::string text) {
    const auto notSpace = [](unsigned char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
    text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
    return text;
}

// State shared with libcurl's callbacks for one exchange. Exceptions must not cross libcurl's C
// frames, so the callbacks catch and abort instead.
struct Transfer {
    // Held by reference, so the request must stay alive until the exchange is over.
    const HttpRequest& request;
    CURL* handle = nullptr;
    HttpResponse response;
    bool aborted = false;
    // Set before onHeaders is called, so that the callback runs at most once per exchange.
    bool headersPassed = false;
    std::string callbackFailure;
    curl_socket_t socket = CURL_SOCKET_BAD; ///< the connection's, for what its peer acknowledged
};

// Only notes the socket for acknowledgedBody; libcurl goes on owning it, and the return value lets
// it continue connecting.
int onSocket(void* user, curl_socket_t socket, curlsocktype purpose) {
    if (purpose == CURLSOCKTYPE_IPCXN)
        static_cast<Transfer*>(user)->socket = socket;
    return CURL_SOCKOPT_OK;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    try {
        // The first body chunk is the moment when status and headers are complete, so the caller
        // judges them here, before it receives any data.
        if (transfer.request.onHeaders && !transfer.headersPassed) {
            transfer.headersPassed = true;
            long status = 0;
            curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
            if (!transfer.request.onHeaders(static_cast<int>(status), transfer.response.headers)) {
                transfer.aborted = true;
                // libcurl takes any return other than the number of bytes given as a failure. For
                // an empty chunk 0 would mean success, hence the 1.
                return bytes == 0 ? 1 : 0;
            }
        }
        // With onData set the chunks go to the caller and response.body stays empty; otherwise the
        // body is collected in memory.
        if (transfer.request.onData) {
            if (!transfer.request.onData(data, bytes)) {
                transfer.aborted = true;
                return bytes == 0 ? 1 : 0;
            }
        } else {
            transfer.response.body.append(data, bytes);
        }
        return bytes;
    } catch (const std::exception& e) {
        transfer.aborted = true;
        transfer.callbackFailure = e.what();
        return bytes == 0 ? 1 : 0;
    }
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    try {
        const std::string line(data, bytes);
        if (startsWithNoCase(line, "HTTP/")) {
            // A new response begins (after "100 Continue" or a followed redirect): keep only the last.
            transfer.response.headers.clear();
            return bytes;
        }
        // Splits at the first colon only, so "X-Time: 10:20" keeps "10:20" as its value. The blank
        // line that ends the headers has no colon and is skipped.
        const auto colon = line.find(':');
        if (colon != std::string::npos)
            transfer.response.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
        return bytes;
    } catch (const std::exception&) {
        transfer.aborted = true;
        return bytes == 0 ? 1 : 0;
    }
}

// Of the body bytes handed to the socket, those the peer has acknowledged: on a slow link the
// socket's buffer takes a whole small file at once, and counting that would say 100% long before
// the server has it. Unknown (no TCP socket, no TCP_INFO): the bytes handed over.
curl_off_t acknowledgedBody(CURL* handle, curl_socket_t socket, curl_off_t handedOver) {
    long headerBytes = 0;
    if (socket == CURL_SOCKET_BAD ||
        curl_easy_getinfo(handle, CURLINFO_REQUEST_SIZE, &headerBytes) != CURLE_OK)
        return handedOver;
    tcp_info info{};
    socklen_t size = sizeof(info);
    // The kernel reports how much of the structure it filled in. One that doesn't know
    // tcpi_bytes_acked returns a shorter size, and the field would then just hold its initial
    // zero.
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof(info.tcpi_bytes_acked))
        return handedOver;
    // The acknowledged count covers the whole stream, request headers included. With 10000 bytes
    // acknowledged, 400 of headers and 20000 handed over, the result is 9600; with only 300
    // acknowledged the clamp gives 0.
    const auto acked = static_cast<curl_off_t>(info.tcpi_bytes_acked) - headerBytes;
    return std::clamp<curl_off_t>(acked, 0, handedOver);
}

// Returning 0 lets the transfer go on, anything else ends it. A progress callback that returns
// false and one that throws both count as a stop, the latter with its text kept for the details.
int onProgress(void* user, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (!transfer.request.progress)
        return 0;
    try {
        // Sizes are signed in libcurl but unsigned for the caller; a negative one would turn into
        // a huge number, so it becomes 0.
        const auto u = [](curl_off_t v) { return static_cast<std::uint64_t>(v < 0 ? 0 : v); };
        if (upNow > 0)
            upNow = acknowledgedBody(transfer.handle, transfer.socket, upNow);
        if (transfer.request.progress(u(downNow), u(downTotal), u(upNow), u(upTotal)))
            return 0;
    } catch (const std::exception& e) {
        transfer.callbackFailure = e.what();
    }
    transfer.aborted = true;
    return 1;
}

bool isTlsFailure(CURLcode code) {
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
        return true;
    default:
        return false;
    }
}

// Whether the request was handed to the server: libcurl stamps the moment just before it sends the
// request, once the connection (and its TLS) stands. A failure before that moment sent nothing.
bool requestHandedOver(CURL* handle) {
    curl_off_t pretransfer = 0;
    return curl_easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) == CURLE_OK &&
           pretransfer > 0;
}

// The one place that turns libcurl's failures into sentences. A failure after the request went out
// (no answer, half an answer, a reset, a time limit) is told apart from one before it, which is
// safely "not sent": the server may have acted on the first.
Error transportError(CURLcode code, const Transfer& transfer, const char* detail) {
    // libcurl doesn't fill the error buffer for every failure; its general text for the code
    // stands in when the buffer is empty.
    std::string details = detail[0] != '\0' ? detail : curl_easy_strerror(code);
    // Tested first, because a stop usually comes after the request went out and would otherwise be
    // reported as a lost connection.
    if (transfer.aborted) {
        if (!transfer.callbackFailure.empty())
            details = transfer.callbackFailure;
        return Error{0, "cancelled", "The transfer was stopped", details};
    }
    const bool handedOver = requestHandedOver(transfer.handle);
    // A time limit that strikes while still connecting has the same libcurl code, but nothing was
    // sent, so it falls through to "network".
    if (code == CURLE_OPERATION_TIMEDOUT && handedOver)
        return Error{0, "timeout", "The server took too long to answer", details};
    if (handedOver)
        return Error{0, "connection_lost", "The connection was lost before the server answered", details};
    if (isTlsFailure(code))
        return Error{0, "tls", "The server's identity couldn't be verified", details};
    return Error{0, "network", "You're offline or the server can't be reached", details};
}

bool hasHeader(const Headers& headers, const char* name) {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) {
        // Equal length plus a matching prefix makes this a full comparison: "Expect" doesn't match
        // "Expect-CT".
        return h.first.size() == std::char_traits<char>::length(name) && startsWithNoCase(h.first, name);
    });
}

struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};

// What curl_easy_perform does, but the wait between turns also ends when the switch is thrown.
CURLcode performCancellable(CURL* easy, CancelSwitch& cancel, Transfer& transfer) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    // From here the multi handle drives the easy one, which must be removed again before either is
    // cleaned up.
    if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    {
        CURLM* m = multi.get();
        // The wake runs while the switch's lock is held, so it must not call back into the switch.
        // The enclosing block ends the watch before the multi handle is destroyed, so no wake can
        // reach a dead handle.
        CancelSwitch::Watch watch(cancel, [m] { curl_multi_wakeup(m); });
        for (;;) {
            // Checked at the top of each turn, after the watch is registered. A switch thrown
            // earlier thus ends the exchange before anything is sent, and one thrown later ends
            // the poll and is seen here.
            if (cancel.cancelled()) {
                transfer.aborted = true;
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            int running = 0;
            if (curl_multi_perform(m, &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            // An exchange that finishes in the same turn as a cancel keeps its own result, since
            // the switch isn't asked again.
            if (running == 0) {
                int left = 0;
                const CURLMsg* message = curl_multi_info_read(m, &left);
                // The message belongs to the multi handle and doesn't survive the removal below,
                // so its result is copied out now.
                result = message && message->msg == CURLMSG_DONE ? message->data.result : CURLE_FAILED_INIT;
                break;
            }
            // Returns early on socket activity or a wakeup; the 1000 ms only bound a quiet wait.
            if (curl_multi_poll(m, nullptr, 0, 1000, nullptr) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
        }
    }
    curl_multi_remove_handle(multi.get(), easy);
    return result;
}

// Throws on a refused option, so that perform can set them all in a row and handle a failure in
// one place.
template <typename Value> void set(CURL* handle, CURLoption option, Value value) {
    const CURLcode rc = curl_easy_setopt(handle, option, value);
    if (rc != CURLE_OK)
        throw std::runtime_error(curl_easy_strerror(rc));
}

} // namespace

struct CurlTransport::Impl {
    Options options;
};

CurlTransport::CurlTransport() : CurlTransport(Options{}) {}

CurlTransport::CurlTransport(Options options) : m_impl(std::make_unique<Impl>(Impl{std::move(options)})) {
    globalInit();
}

CurlTransport::~CurlTransport() = default;

// Any answer counts as success here, a 404 or 500 included; an Error means that no complete answer
// was received. Apart from the options, which are only read, the state is local to the call.
Result<HttpResponse> CurlTransport::perform(const HttpRequest& request) {
    if (!knownMethod(request.method))
        return Error{0, "method", "Unsupported method " + request.method, {}};
    EasyHandle easy(curl_easy_init());
    if (!easy)
        return Error{0, "network", "You're offline or the server can't be reached", "curl_easy_init"};
    CURL* h = easy.get();

    // Positional initialisation: the values must follow the order of Transfer's members.
    Transfer transfer{request, h, {}, false, false, {}, CURL_SOCKET_BAD};
    char errorText[CURL_ERROR_SIZE] = {};
    HeaderList headers;
    try {
        set(h, CURLOPT_URL, request.url.c_str());
        set(h, CURLOPT_NOSIGNAL, 1L);
        set(h, CURLOPT_ERRORBUFFER, errorText);
        set(h, CURLOPT_PROTOCOLS_STR, "http,https");

        // Certificate chain and host name are always checked; only the trust anchors may change.
        set(h, CURLOPT_SSL_VERIFYPEER, 1L);
        set(h, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!m_impl->options.caFile.empty())
            set(h, CURLOPT_CAINFO, m_impl->options.caFile.c_str());

        set(h, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
        if (request.followRedirects) {
            set(h, CURLOPT_MAXREDIRS, 10L);
            // A redirect never downgrades an https exchange to plain http.
            const bool secure = startsWithNoCase(request.url, "https:");
            set(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
        }

        set(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
        set(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
        // Both values must be positive for the stall limit to apply: the exchange then fails after
        // staying below that speed for that time.
        if (request.lowSpeedBytesPerSecond > 0 && request.lowSpeedTime.count() > 0) {
            set(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.lowSpeedBytesPerSecond));
            set(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.lowSpeedTime.count()));
        }

        // POST, PUT and PATCH count as sending a body even when it is empty, so the server is told
        // of a length of zero. A DELETE does so only when it has one.
        const bool sendsBody = !request.body.empty() || request.method == "POST" || request.method == "PUT" ||
                               request.method == "PATCH";
        if (request.method == "HEAD") {
            set(h, CURLOPT_NOBODY, 1L);
        } else if (request.method == "GET" && request.body.empty()) {
            set(h, CURLOPT_HTTPGET, 1L);
        } else {
            // Changes only the method word. The POST option below supplies the body handling, so a
            // PUT, or a GET with a body, is sent as a POST under another name.
            if (request.method != "POST")
                set(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
            // The size is given explicitly, so a body may contain zero bytes. libcurl doesn't copy
            // the data but reads it from the request during the exchange.
            if (sendsBody) {
                set(h, CURLOPT_POST, 1L);
                set(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
                set(h, CURLOPT_POSTFIELDS, request.body.data());
            }
        }

        // To libcurl "Name:" means leaving the header out, while "Name;" sends it with no value.
        // An empty value therefore needs the semicolon form.
        for (const auto& [name, value] : request.headers)
            headers.add(value.empty() ? name + ";" : name + ": " + value);
        // libcurl would otherwise add headers of its own that the caller did not ask for.
        if (!hasHeader(request.headers, "Expect"))
            headers.add("Expect:");
        // A header line without a value removes the form content type that libcurl adds to a POST
        // by itself.
        if (sendsBody && !hasHeader(request.headers, "Content-Type"))
            headers.add("Content-Type:");
        set(h, CURLOPT_HTTPHEADER, headers.get());

        set(h, CURLOPT_WRITEFUNCTION, &onBody);
        set(h, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
        set(h, CURLOPT_HEADERFUNCTION, &onHeader);
        set(h, CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
        set(h, CURLOPT_SOCKOPTFUNCTION, &onSocket);
        set(h, CURLOPT_SOCKOPTDATA, static_cast<void*>(&transfer));
        set(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
        set(h, CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));
        set(h, CURLOPT_NOPROGRESS, 0L);
    } catch (const std::exception& e) {
        // Nothing has been sent yet, so failures in the setup count as "network", with the cause
        // in the details.
        return Error{0, "network", "You're offline or the server can't be reached", e.what()};
    }

    const CURLcode rc =
        request.cancel ? performCancellable(h, *request.cancel, transfer) : curl_easy_perform(h);
    if (rc != CURLE_OK)
        return transportError(rc, transfer, errorText);

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = static_cast<int>(status);
    // The address belongs to the easy handle, so it is copied into the response before the handle
    // is cleaned up. After redirects it is the last one used.
    char* effective = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr)
        transfer.response.effectiveUrl = effective;
    // A member isn't moved by a plain return, so the explicit move spares a copy of the body.
    return std::move(transfer.response);
}

} // namespace sonvela::http
