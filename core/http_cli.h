#pragma once

#include <string>

// The HTTP client as the ratings exchange drives it. The exchange knows nothing of sockets:
// the Qt client in service/ stands behind this, and tests put scripted fakes here.
class THttpCli {
public:
    virtual ~THttpCli() = default;

    // Posts `body` (sent as it is) to `url` and returns once the request is over. While it
    // waits, the application's events keep running, so Cancel and the time-out can call Abort.
    // The reply body, if the reply brought one, has been written to the reply file named
    // DocName() in the current folder. Returns false when the request failed: a final status
    // above 401, or the client's own failure (no such host, no connection, aborted, quitting).
    virtual bool Post(const std::string& url, const std::string& body) = 0;

    // Ends a request in flight at once; does nothing when the client is idle.
    virtual void Abort() = 0;

    // The file name under which the last reply body was stored ("api.php" for the service).
    virtual std::string DocName() const = 0;

    // The document-end handler: closes the reply file if it is still open. Harmless when not.
    virtual void DocEnd() = 0;
};
