"""A rating service on 127.0.0.1 that sends every POST to LOCATION (302 Found) and answers the
request that follows the relocation with every rating of the table, as one line: what a
service that has moved its page sends.

    relocating_service.py LOCATION RATINGS.csv

Its first line on stdout is "listening on 127.0.0.1:PORT".
"""
import sys

import scripted_http

location, table_path = sys.argv[1], sys.argv[2]
line = "".join(":%s=%s" % entry for entry in scripted_http.read_ratings(table_path).items())


def answer(head, body):
    if head.startswith(b"POST "):
        return b"HTTP/1.0 302 Found\r\nLocation: %s\r\nContent-Length: 0\r\n\r\n" % location.encode()
    return b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n%s" % (len(line), line.encode())


scripted_http.serve(answer)
