/*
 * Runs the curl transport against a real TLS server on loopback, then checks the address rules on
 * plain strings. For TLS, the fixture writes certificate files into a temporary folder, the server
 * loads them and listens on its own thread, and the transport is either handed the matching
 * authority file or left with default options. A refused handshake comes back as an error in the
 * Result. The address tests open no connection.
 */
#include "api/http/address_policy.h"
#include "api/http/curl_transport.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <thread>

using namespace sonvela;
using namespace std::chrono_literals;

namespace {

/// An HTTPS server on 127.0.0.1 with an ephemeral port, presenting the given certificate.
class TlsServer {
public:
    // The port is bound on the calling thread before the serving thread starts, so url() has the
    // final number once the constructor returns.
    explicit TlsServer(const test::TestCertificates& certificates)
        : m_server(certificates.certificateFile.c_str(), certificates.keyFile.c_str()) {
        m_server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello over tls", "text/plain");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // The throw comes before the thread exists. The destructor doesn't run for a half-built
        // object, and destroying a joinable std::thread would end the program.
        if (m_port <= 0)
            throw std::runtime_error("tls server: bind failed");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // The loop starts on the other thread, so poll for up to 10 s until it runs; a request or
        // a stop() shouldn't race the start.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!m_server.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    }
    ~TlsServer() {
        // stop() makes listen_after_bind() return. Joining first would wait for ever.
        m_server.stop();
        m_thread.join();
    }
    std::string url(const std::string& host = "127.0.0.1") const {
        return "https://" + host + ":" + std::to_string(m_port) + "/hello";
    }

private:
    httplib::SSLServer m_server;
    int m_port = 0;
    std::thread m_thread;
};

struct TlsTest : ::testing::Test {
    /// A fresh authority and a server certificate it signed for `name`.
    test::TestCertificates certificatesFor(const std::string& name) {
        // The first call uses folder "1", the next "2", so two sets in one test don't overwrite
        // each other.
        const auto folder = dir.path() / std::to_string(++made);
        std::filesystem::create_directories(folder);
        return test::writeTestCertificates(folder, {name});
    }
    Result<http::HttpResponse> fetch(http::CurlTransport& transport, const std::string& url) {
        http::HttpRequest r;
        r.url = url;
        r.timeout = 10s;
        return transport.perform(r);
    }

    test::TempDir dir;
    int made = 0;
};

} // namespace

TEST_F(TlsTest, CertificateFromATrustedAuthorityForThisAddressIsAccepted) {
    const auto certificates = certificatesFor("IP:127.0.0.1");
    TlsServer server(certificates);
    http::CurlTransport transport(http::CurlTransport::Options{certificates.authorityFile});
    auto result = fetch(transport, server.url());
    ASSERT_TRUE(result.ok()) << result.error().code << ": " << result.error().details;
    EXPECT_EQ(result.value().status, 200);
    EXPECT_EQ(result.value().body, "hello over tls");
}

TEST_F(TlsTest, PeerVerificationRefusesAnAuthorityTheSystemDoesNotTrust) {
    TlsServer server(certificatesFor("IP:127.0.0.1"));
    // The certificate's name does match the address, so the unknown authority is what gets
    // refused.
    http::CurlTransport transport; // system trust store only
    auto result = fetch(transport, server.url());
    ASSERT_FALSE(result.ok());
    // Status 0 means no HTTP answer was received: the handshake failed before the request.
    EXPECT_EQ(result.error().status, 0);
    EXPECT_EQ(result.error().code, "tls");
    EXPECT_EQ(result.error().message, "The server's identity couldn't be verified");
}

TEST_F(TlsTest, HostVerificationRefusesACertificateForAnotherName) {
    // Here the authority is trusted and the name is wrong: the URL says 127.0.0.1.
    const auto certificates = certificatesFor("DNS:api.example.invalid");
    TlsServer server(certificates);
    http::CurlTransport transport(http::CurlTransport::Options{certificates.authorityFile});
    auto result = fetch(transport, server.url());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, "tls");
}

TEST(AddressPolicy, OnlyHttpsOrLoopbackHttpUnderTheLocalProfile) {
    struct Case {
        const char* url;
        bool allowLoopbackHttp;
        bool accepted;
    };
    const Case cases[] = {
        {"https://cdn.example.com/a.mp3", false, true},
        {"HTTPS://cdn.example.com/a.mp3", false, true},
        {"https://127.0.0.1:9000/x", false, true},
        {"http://cdn.example.com/a.mp3", true, false},
        {"http://127.0.0.1:8787/dev/images/a.png", true, true},
        {"http://127.9.8.7/x", true, true},
        {"http://LOCALHOST:1234/x", true, true},
        {"http://[::1]:1234/x", true, true},
        {"http://127.0.0.1:8787/x", false, false},
        {"http://localhost/x", false, false},
        {"http://127.0.0.1.example.com/x", true, false},
        {"http://127.0.0.1@evil.example.com/x", true, false},
        {"http://128.0.0.1/x", true, false},
        {"http://10.0.0.1/x", true, false},
        {"http://[::2]/x", true, false},
        {"http://localhost.example.com/x", true, false},
        {"ftp://127.0.0.1/x", true, false},
        {"file:///etc/passwd", true, false},
        {"//cdn.example.com/a.mp3", true, false},
        {"not a url", true, false},
        {"", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto result = http::checkServerAddress(c.url, c.allowLoopbackHttp);
        EXPECT_EQ(result.ok(), c.accepted);
        if (!result.ok()) {
            EXPECT_EQ(result.error().status, 0);
            EXPECT_EQ(result.error().code, "address");
        }
    }
}

TEST(AddressPolicy, OriginNamesSchemeHostAndPort) {
    // The host is lowered to "api.example.com" and the missing port becomes 443 from the scheme.
    auto origin = http::originOf("https://API.Example.com/v1/x?y=1");
    ASSERT_TRUE(origin.ok());
    EXPECT_EQ(origin.value().scheme, "https");
    EXPECT_EQ(origin.value().host, "api.example.com");
    EXPECT_EQ(origin.value().port, 443);
    auto local = http::originOf("http://127.0.0.1:8787");
    ASSERT_TRUE(local.ok());
    EXPECT_EQ(local.value().port, 8787);
    EXPECT_FALSE(http::originOf("mailto:a@b.c").ok());
}
