"""The HTTP/1.0 side of the small services that cli_end_to_end.sh starts on 127.0.0.1: every
connection's request is read whole (its head, then as many body bytes as its Content-Length
says), answered by answer(head, body) and closed. The first line on stdout is
"listening on 127.0.0.1:PORT".
"""
import socket


def read_request(connection):
    request = b""
    while b"\r\n\r\n" not in request:
        piece = connection.recv(65536)
        if not piece:
            break
        request += piece
    head, _, body = request.partition(b"\r\n\r\n")
    length = 0
    for header in head.split(b"\r\n")[1:]:
        name, _, value = header.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    while len(body) < length:
        piece = connection.recv(65536)
        if not piece:
            break
        body += piece
    return head, body


def serve(answer):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print("listening on 127.0.0.1:%d" % listener.getsockname()[1], flush=True)
    while True:
        connection = listener.accept()[0]
        head, body = read_request(connection)
        connection.sendall(answer(head, body))
        connection.close()


def read_ratings(table_path):
    """The code,rating lines of a ratings table after its header, in their order."""
    ratings = {}
    with open(table_path) as table:
        for line in table.readlines()[1:]:
            if line.strip():
                code, rating = line.strip().split(",", 1)
                ratings[code] = rating
    return ratings
