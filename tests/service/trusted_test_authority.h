#pragma once

// The tests' seam into the roots the Qt transport trusts: Qt's default TLS configuration, which
// every QSslSocket of the process starts from, gets the test authority besides the system's
// roots. The program itself has no way to do this.
void TrustTestAuthority();
