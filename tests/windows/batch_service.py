"""A rating service on 127.0.0.1 that answers as tavorine-rating-service does, from a table of
code,rating lines, except that a batch naming the code FAILING gets "500 Internal Server
Error" ("*" fails every batch): what a service that goes down in the middle of a run sends.
The failure goes by the batch's codes, not by its turn, so that two programs run one after the
other against it meet it in the same batch.

    batch_service.py RATINGS.csv FAILING

Its first line on stdout is "listening on 127.0.0.1:PORT".
"""
import sys

import scripted_http

table_path, failing = sys.argv[1], sys.argv[2]
ratings = scripted_http.read_ratings(table_path)


def answer(head, body):
    codes = body.decode().removeprefix("waypoints=").split(":")
    if failing == "*" or failing in codes:
        return b"HTTP/1.0 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n"
    line = "".join(":%s=%s" % (code, ratings[code]) for code in dict.fromkeys(codes) if code in ratings)
    reply = (line + "\r\n").encode()
    return b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n%s" % (len(reply), reply)


scripted_http.serve(answer)
