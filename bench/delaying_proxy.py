"""A TCP proxy on 127.0.0.1 that puts a network's one-way delay between a client and a service,
for whole runs measured as over a real link.

A connection to the proxy is made at once by the kernel, so the delay of the handshake is put on
its data instead: the first bytes of a request reach the service three one-way delays after the
client connected (its SYN, the SYN-ACK, the request itself), later bytes one delay after they
left; every byte of the reply, and its end, reach the client one delay after the service sent
them. Each request thus meets the four one-way delays that a new connection and its request
meet on a real link. The proxy also counts the connections and adds up the service's own time:
from the request's last byte given to the service to the end of its reply."""

import asyncio
import threading

SPIN_SECONDS = 0.002


class DelayingProxy:
    def __init__(self, upstream_port, one_way_seconds):
        self._upstream_port = upstream_port
        self._delay = one_way_seconds
        self._loop = asyncio.new_event_loop()
        self._thread = threading.Thread(target=self._loop.run_forever, daemon=True)
        self._server = None
        self.port = None
        self.connections = 0
        self.service_seconds = 0.0

    def __enter__(self):
        self._thread.start()
        self._server = asyncio.run_coroutine_threadsafe(self._start(), self._loop).result(timeout=10)
        self.port = self._server.sockets[0].getsockname()[1]
        return self

    def __exit__(self, *exc):
        async def stop():
            self._server.close()
            # A connection still closing ends within its delay; only one that does not is cut.
            others = [task for task in asyncio.all_tasks() if task is not asyncio.current_task()]
            if others:
                _, late = await asyncio.wait(others, timeout=1 + 4 * self._delay)
                for task in late:
                    task.cancel()
                await asyncio.gather(*late, return_exceptions=True)
            await self._server.wait_closed()
        asyncio.run_coroutine_threadsafe(stop(), self._loop).result(timeout=10)
        self._loop.call_soon_threadsafe(self._loop.stop)
        self._thread.join(timeout=10)
        return False

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}/api.php"

    def counts(self):
        """Connections so far and the service's own time, read on the proxy's own thread."""
        return asyncio.run_coroutine_threadsafe(self._counts(), self._loop).result(timeout=10)

    async def _counts(self):
        return self.connections, self.service_seconds

    async def _start(self):
        return await asyncio.start_server(self._serve, "127.0.0.1", 0)

    async def _serve(self, client_reader, client_writer):
        loop = asyncio.get_running_loop()
        connected = loop.time()
        self.connections += 1
        upstream_reader, upstream_writer = await asyncio.open_connection("127.0.0.1", self._upstream_port)
        request_given = [None]

        async def forward(reader, writer, earliest, on_given, on_end):
            # Bytes leave in order, each at its due time; the end follows the last of them.
            async def deliver():
                while True:
                    item = await queue.get()
                    due, chunk = item
                    # The event loop's timers wake up to a millisecond late, which would add
                    # to every batch what no network does; the last two milliseconds are waited
                    # out on the clock.
                    wait = due - loop.time()
                    if wait > SPIN_SECONDS:
                        await asyncio.sleep(wait - SPIN_SECONDS)
                    while loop.time() < due:
                        pass
                    if chunk is None:
                        try:
                            writer.write_eof() if writer.can_write_eof() else writer.close()
                        except (ConnectionError, OSError):
                            pass
                        return
                    try:
                        writer.write(chunk)
                        await writer.drain()
                    except (ConnectionError, OSError):
                        return
                    on_given()
            queue = asyncio.Queue()
            sender = asyncio.ensure_future(deliver())
            while True:
                try:
                    chunk = await reader.read(65536)
                except (ConnectionError, OSError):
                    chunk = b""
                due = max(loop.time() + self._delay, earliest)
                await queue.put((due, chunk if chunk else None))
                if not chunk:
                    on_end()
                    break
            await sender

        def request_part_given():
            request_given[0] = loop.time()

        def reply_ended():
            if request_given[0] is not None:
                self.service_seconds += loop.time() - request_given[0]

        await asyncio.gather(
            forward(client_reader, upstream_writer, connected + 3 * self._delay, request_part_given, lambda: None),
            forward(upstream_reader, client_writer, 0.0, lambda: None, reply_ended))
        for writer in (client_writer, upstream_writer):
            try:
                writer.close()
            except (ConnectionError, OSError):
                pass
