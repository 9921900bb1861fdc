// The Qt transport against the contract of every transport, over http and inside TLS. What only Qt has, the application
// quitting while Post waits, is in http_cli_quit_test.cpp, a program of its own.
#include "service/transports/qt_http_cli.h"

#include "tests/service/http_transport_contract.h"
#include "tests/service/trusted_test_authority.h"

#include <QTimer>

#include <functional>

namespace {

// A QTimer with a callback, as a window's time-out timer runs: its ticks come only while
// someone runs the thread's event loop.
class TQtTicker {
public:
    TQtTicker(int intervalMs, std::function<void()> tick) : tick_(std::move(tick))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            ++ticks;
            tick_();
        });
        timer_.start(intervalMs);
    }

    bool Started() const { return timer_.isActive(); }
    int ticks = 0;

private:
    std::function<void()> tick_;
    QTimer timer_;
};

} // namespace

// Outside the anonymous namespace, so that the cases' names carry a short one.
struct TQtKit {
    using TClient = TQtHttpCli;
    using TTicker = TQtTicker;
    using TService = TScriptedRatingService;
};

INSTANTIATE_TYPED_TEST_SUITE_P(QtSocket, HttpTransportContract, TQtKit);

// The same client, in a test process that trusts the test authority.
class TTrustingQtHttpCli : public TQtHttpCli {
public:
    TTrustingQtHttpCli() { TrustTestAuthority(); }
};

struct TQtTlsKit {
    using TClient = TTrustingQtHttpCli;
    using TTicker = TQtTicker;
    using TService = TScriptedTlsService;
};

INSTANTIATE_TYPED_TEST_SUITE_P(QtSslSocket, HttpTransportContract, TQtTlsKit);
