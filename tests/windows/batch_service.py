"""A rating service on 127.0.0.1 that answers as tavorine-rating-service does, from a table of
code,rating lines, except that a batch naming the code FAILING gets "500 Internal Server
Error" ("*" fails every batch): what a service that goes down in the middle of a run sends.
The failure goes by the batch's codes, not by its turn, so that two programs run one after the
other against it meet it in the same batch.

    batch_service.py RATINGS.csv FAILING

Its first line on stdout is "listening on 127.0.0.1:PORT".
"""
import socket
import sys

table_path, failing = sys.argv[1], sys.argv[2]
ratings = {}
with open(table_path) as table:
    for line in table.readlines()[1:]:
        if line.strip():
            code, rating = line.strip().split(",", 1)
            ratings[code] = rating


def answer(body):
    codes = body.decode().removeprefix("waypoints=").split(":")
    if failing == "*" or failing in codes:
        return b"HTTP/1.0 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n"
    line = "".join(":%s=%s" % (code, ratings[code]) for code in dict.fromkeys(codes) if code in ratings)
    reply = (line + "\r\n").encode()
    return b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n%s" % (len(reply), reply)


listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
print("listening on 127.0.0.1:%d" % listener.getsockname()[1], flush=True)
while True:
    connection = listener.accept()[0]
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
    connection.sendall(answer(body))
    connection.close()
