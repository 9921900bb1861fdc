#!/usr/bin/env python3
"""A TLS front for a local rating service, for the end-to-end tests: takes TLS connections on
127.0.0.1 with the given certificate and passes each one's bytes, decrypted, to the plain
service at BACKEND_PORT, and its answer back inside TLS.

    tls_front.py CERTIFICATE KEY BACKEND_PORT

Its first line on stdout is "listening on 127.0.0.1:PORT"; it runs until it is killed.
"""
import socket
import ssl
import sys
import threading


def pump(source, target):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            target.sendall(data)
    except OSError:
        pass
    finally:
        try:
            target.shutdown(socket.SHUT_WR)
        except OSError:
            pass


def serve(client, context, backend_port):
    try:
        secure = context.wrap_socket(client, server_side=True)
    except (OSError, ssl.SSLError):
        client.close()
        return
    with secure, socket.create_connection(("127.0.0.1", backend_port)) as backend:
        back = threading.Thread(target=pump, args=(backend, secure), daemon=True)
        back.start()
        pump(secure, backend)
        back.join()


def accept(listener, context, backend_port):
    while True:
        try:
            client, _ = listener.accept()
        except OSError:
            return
        threading.Thread(target=serve, args=(client, context, backend_port), daemon=True).start()


def main():
    certificate, key, backend_port = sys.argv[1], sys.argv[2], int(sys.argv[3])
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(f"listening on 127.0.0.1:{listener.getsockname()[1]}", flush=True)
    accept(listener, context, backend_port)


if __name__ == "__main__":
    main()
