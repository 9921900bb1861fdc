// The scripted service's handlers run in the Qt event loop of the thread that made the service,
// where the Qt client under test waits.
#include "tests/support/scripted_rating_service.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <memory>

TTestThreadPoster TestThreadPoster()
{
    // A receiver living on this thread, for as long as anything may be posted to it.
    auto receiver = std::make_shared<QObject>();
    return [receiver](std::function<void()> work) {
        QMetaObject::invokeMethod(receiver.get(), std::move(work), Qt::QueuedConnection);
    };
}
