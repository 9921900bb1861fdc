#!/usr/bin/env python3
"""The services of the Schannel tests, on 127.0.0.1, each on a port of its own, until killed:

service, expired, other-host, untrusted   TLS with that certificate of tests/support/tls/,
                                          answering each request with its own bytes (an echo)
plain                                     the same echo, without TLS
downgrade                                 TLS; relocates every request to the plain echo
upgrade                                   plain; relocates every request to the TLS echo
garbage                                   sends bytes that are no TLS, then closes
http-instead                              sends an HTTP reply at once, then closes
close-mid-handshake                       reads the client's first bytes, then closes
silent                                    takes the connection and says nothing

    tls_services.py CERTIFICATE_FOLDER

Prints one "NAME=PORT" line per service, then "ready".
"""
import socket
import ssl
import sys
import threading
import time

import scripted_http

folder = sys.argv[1]


def echo(head, body):
    request = head + b"\r\n\r\n" + body
    return b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n\r\n%s" % (len(request), request)


def relocation(location):
    def answer(head, body):
        return b"HTTP/1.0 302 Found\r\nLocation: %s\r\nContent-Length: 0\r\n\r\n" % location.encode()

    return answer


def listen():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    return listener


def context(name):
    made = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    made.load_cert_chain(f"{folder}/{name}.pem", f"{folder}/{name}-key.pem")
    return made


def http_service(listener, answer, tls=None):
    def one(connection):
        try:
            if tls is not None:
                connection = tls.wrap_socket(connection, server_side=True)
            head, body = scripted_http.read_request(connection)
            connection.sendall(answer(head, body))
            if tls is not None:
                connection = connection.unwrap()
            connection.shutdown(socket.SHUT_WR)
            while connection.recv(65536):
                pass
        except (OSError, ssl.SSLError):
            pass
        finally:
            connection.close()

    while True:
        connection = listener.accept()[0]
        threading.Thread(target=one, args=(connection,), daemon=True).start()


def raw_service(listener, behave):
    held = []
    while True:
        connection = listener.accept()[0]
        held.append(connection)
        threading.Thread(target=behave, args=(connection,), daemon=True).start()


def garbage(connection):
    connection.sendall(b"garbage\r\n\r\n" + b"\x17" * 4096)
    connection.close()


def http_instead(connection):
    connection.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\n:GC1=4.5")
    connection.close()


def close_mid_handshake(connection):
    connection.recv(5)
    time.sleep(0.05)
    connection.close()


def silent(connection):
    pass


def main():
    listeners = {name: listen() for name in (
        "service", "expired", "other-host", "untrusted", "plain", "downgrade", "upgrade",
        "garbage", "http-instead", "close-mid-handshake", "silent")}
    port = {name: listener.getsockname()[1] for name, listener in listeners.items()}
    services = [
        (http_service, listeners["service"], echo, context("service")),
        (http_service, listeners["expired"], echo, context("expired")),
        (http_service, listeners["other-host"], echo, context("other-host")),
        (http_service, listeners["untrusted"], echo, context("untrusted")),
        (http_service, listeners["plain"], echo),
        (http_service, listeners["downgrade"], relocation(f"http://127.0.0.1:{port['plain']}/api.php"),
         context("service")),
        (http_service, listeners["upgrade"], relocation(f"https://localhost:{port['service']}/moved.php")),
        (raw_service, listeners["garbage"], garbage),
        (raw_service, listeners["http-instead"], http_instead),
        (raw_service, listeners["close-mid-handshake"], close_mid_handshake),
        (raw_service, listeners["silent"], silent),
    ]
    for run, *arguments in services:
        threading.Thread(target=run, args=arguments, daemon=True).start()
    for name, number in port.items():
        print(f"{name}={number}")
    print("ready", flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    main()
