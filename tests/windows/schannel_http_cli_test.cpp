// The Winsock transport inside TLS, on Wine's Schannel: the contract of every transport, its
// scripted services behind the TLS relays of tls_relays.py; and what only TLS has, against the
// services of tls_services.py (schannel_test.sh starts them and hands their ports in, and runs this where
// the host's roots, which Wine's are, hold the test authority; the program has no way to add
// one).
#include "service/http/http_request_bytes.h"
#include "service/http/http_url.h"
#include "service/transports/winsock_http_cli.h"

#include "tests/service/http_transport_contract.h"
#include "tests/windows/thread_timer.h"

#include <windows.h>

#include <wincrypt.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The ports of the services, by name, from TAVORINE_TLS_SERVICES.
std::map<std::string, std::string> Ports()
{
    std::map<std::string, std::string> ports;
    const char* given = std::getenv("TAVORINE_TLS_SERVICES");
    std::istringstream words(given != nullptr ? given : "");
    for (std::string word; words >> word;) {
        const auto equals = word.find('=');
        if (equals != std::string::npos)
            ports[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return ports;
}

std::string Url(const std::string& service, const std::string& scheme = "https", const std::string& path = "/api.php")
{
    return scheme + "://localhost:" + Ports().at(service) + path;
}

// Whether the system's roots, as this process sees them, hold the test authority:
// schannel_test.sh puts it among the host's, which Wine reads.
bool RootsHoldTheTestAuthority()
{
    std::ifstream file(TAVORINE_TEST_CA, std::ios::binary);
    const std::string pem((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    DWORD size = 0;
    if (pem.empty()
        || !CryptStringToBinaryA(
            pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
        return false;
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(
            pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr))
        return false;
    PCCERT_CONTEXT authority = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size);
    HCERTSTORE roots = CertOpenSystemStoreW(0, L"ROOT");
    bool found = false;
    if (authority != nullptr && roots != nullptr) {
        for (PCCERT_CONTEXT c = nullptr; !found && (c = CertEnumCertificatesInStore(roots, c)) != nullptr;) {
            if (CertCompareCertificate(X509_ASN_ENCODING, c->pCertInfo, authority->pCertInfo)) {
                found = true;
                CertFreeCertificateContext(c);
            }
        }
    }
    if (roots != nullptr)
        CertCloseStore(roots, 0);
    if (authority != nullptr)
        CertFreeCertificateContext(authority);
    return found;
}

// Keeps each reply body, as the reply file would.
class TKeptBody : public TRcvdStream {
public:
    bool Write(std::string_view bytes) override
    {
        body.append(bytes);
        return true;
    }
    std::string body;
};

class SchannelHttpCliTest : public testing::Test {
protected:
    SchannelHttpCliTest()
    {
        http.OnDocBegin = [this] {
            kept.body.clear();
            http.SetRcvdStream(&kept);
            return true;
        };
        http.OnDocEnd = [this] { http.SetRcvdStream(nullptr); };
    }

    void SetUp() override
    {
        ASSERT_FALSE(Ports().empty()) << "run by schannel_test.sh, which starts the services";
        ASSERT_TRUE(RootsHoldTheTestAuthority()) << "the system's roots do not hold the test authority";
    }

    // Posts while a timer aborts the request after `abortAfterMs`, as the run's time-out would.
    bool PostWithin(const std::string& url, const std::string& body, UINT abortAfterMs)
    {
        current_ = &http;
        const UINT_PTR timer = SetTimer(nullptr, 0, abortAfterMs, [](HWND, UINT, UINT_PTR, DWORD) {
            if (current_ != nullptr)
                current_->Abort();
        });
        const bool posted = http.Post(url, body);
        KillTimer(nullptr, timer);
        current_ = nullptr;
        return posted;
    }

    static inline TWinsockHttpCli* current_ = nullptr;
    TWinsockHttpCli http;
    TKeptBody kept;
};

// Longer than any of these takes on its own, far shorter than a run's time-out.
constexpr UINT kWatchMs = 10000;

TEST_F(SchannelHttpCliTest, SendsTheRequestExactlyInsideTls)
{
    const std::string url = Url("service");
    const std::string body = "waypoints=:GC1:GC2";
    ASSERT_TRUE(PostWithin(url, body, kWatchMs));
    EXPECT_EQ(http.LastFailure().kind, THttpFailureKind::None);
    EXPECT_EQ(kept.body, HttpRequestBytes("POST", *ParseHttpUrl(url), body, THttpHeaderValues{}));
}

TEST_F(SchannelHttpCliTest, AcceptsTheCertificateOfTheAddressItsHostNames)
{
    for (const char* host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        const std::string url = std::string("https://") + host + ":" + Ports().at("service") + "/api.php";
        EXPECT_TRUE(PostWithin(url, "waypoints=:GC1", kWatchMs));
        EXPECT_EQ(http.LastFailure().kind, THttpFailureKind::None);
    }
}

TEST_F(SchannelHttpCliTest, CarriesALargeRequestAndReplyWhole)
{
    // Far more than one TLS record each way.
    std::string body = "waypoints=";
    while (body.size() < (std::size_t{1} << 20))
        body += ":GC" + std::to_string(body.size());
    ASSERT_TRUE(PostWithin(Url("service"), body, kWatchMs));
    EXPECT_EQ(kept.body.size(), HttpRequestBytes("POST", *ParseHttpUrl(Url("service")), body, {}).size());
    EXPECT_TRUE(kept.body.ends_with(body));
}

TEST_F(SchannelHttpCliTest, RefusesACertificateThatDoesNotHoldAndSaysWhy)
{
    struct TCertificateCase {
        const char* service;
        THttpFailureKind kind;
    };
    const TCertificateCase cases[] = {
        {"untrusted", THttpFailureKind::CertificateUntrusted},
        {"expired", THttpFailureKind::CertificateExpired},
        {"other-host", THttpFailureKind::CertificateWrongHost},
    };
    for (const TCertificateCase& c : cases) {
        SCOPED_TRACE(c.service);
        kept.body = "(nothing)";
        EXPECT_FALSE(PostWithin(Url(c.service), "waypoints=:GC1", kWatchMs));
        EXPECT_EQ(http.LastFailure().kind, c.kind);
        EXPECT_EQ(http.LastFailure().host, "localhost");
        EXPECT_EQ(http.LastFailure().address, Url(c.service));
        EXPECT_EQ(kept.body, "(nothing)");
    }
}

TEST_F(SchannelHttpCliTest, DoesNotFollowANewLocationFromHttpsToHttp)
{
    EXPECT_FALSE(PostWithin(Url("downgrade"), "waypoints=:GC1", kWatchMs));
    EXPECT_EQ(http.LastFailure().kind, THttpFailureKind::InsecureRelocation);
    EXPECT_EQ(http.LastFailure().address, "http://127.0.0.1:" + Ports().at("plain") + "/api.php");
}

TEST_F(SchannelHttpCliTest, FollowsANewLocationFromHttpToHttps)
{
    ASSERT_TRUE(PostWithin(Url("upgrade", "http"), "waypoints=:GC1", kWatchMs));
    EXPECT_EQ(http.LastFailure().address, Url("service", "https", "/moved.php"));
    EXPECT_TRUE(kept.body.starts_with("GET /moved.php HTTP/1.0\r\n"));
}

TEST_F(SchannelHttpCliTest, AServiceThatBreaksTheHandshakeEndsTheRequest)
{
    for (const char* service : {"garbage", "http-instead", "close-mid-handshake"}) {
        SCOPED_TRACE(service);
        const DWORD start = GetTickCount();
        EXPECT_FALSE(PostWithin(Url(service), "waypoints=:GC1", kWatchMs));
        EXPECT_EQ(http.LastFailure().kind, THttpFailureKind::TlsFailed);
        EXPECT_LT(GetTickCount() - start, kWatchMs);
    }
}

TEST_F(SchannelHttpCliTest, AServiceSilentInTheHandshakeIsEndedByTheTimeOut)
{
    EXPECT_FALSE(PostWithin(Url("silent"), "waypoints=:GC1", 300));
    EXPECT_EQ(http.LastFailure().kind, THttpFailureKind::Aborted);
    EXPECT_FALSE(http.Busy());
}

} // namespace

// Outside the anonymous namespace, so that the cases' names carry a short one.
struct TSchannelKit {
    using TClient = TWinsockHttpCli;
    using TTicker = TThreadTimer;
    using TService = TScriptedTlsService;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Schannel, HttpTransportContract, TSchannelKit);
