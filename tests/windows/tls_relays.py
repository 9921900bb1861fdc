#!/usr/bin/env python3
"""TLS sides for scripted services that cannot speak TLS themselves (the Windows tests' own,
under Wine): a control port on 127.0.0.1 where a service asks for a relay with a line

    CERTIFICATE KEY BACKEND_PORT

and gets back the line "PORT": a TLS port with that certificate whose connections, once their
handshake is done, go on to BACKEND_PORT decrypted (tls_front.py's relay). The relay lasts as
long as the control connection that asked for it.

    tls_relays.py

Its first line on stdout is "listening on 127.0.0.1:PORT", the control port.
"""
import socket
import ssl
import threading

import tls_front


def relay(control):
    with control:
        request = b""
        while not request.endswith(b"\n"):
            piece = control.recv(4096)
            if not piece:
                return
            request += piece
        certificate, key, backend = request.decode().split()
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(16)
        threading.Thread(target=tls_front.accept, args=(listener, context, int(backend)), daemon=True).start()
        control.sendall(b"%d\n" % listener.getsockname()[1])
        # Until the service goes.
        while control.recv(4096):
            pass
        listener.close()


def main():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    print(f"listening on 127.0.0.1:{listener.getsockname()[1]}", flush=True)
    while True:
        control, _ = listener.accept()
        threading.Thread(target=relay, args=(control,), daemon=True).start()


if __name__ == "__main__":
    main()
