#!/usr/bin/python3
"""A WebSocket client from python3-websockets (Debian's), for the service's tests.

    ws_client.py record URL FILE     every message as a hex line, until killed;
                                     "closed CODE" when the service ends the connection
    ws_client.py stall URL FILE N    reads N messages, then stops reading (writes
                                     "stalled") until FILE.resume exists; then reads
                                     what is left and writes "ended" when the
                                     connection ends within 10 s, "still open" if not

Both retry connecting until the service listens.
"""
import asyncio
import os
import socket
import sys

import websockets


async def connect(url, queue=None):
    with open(sys.argv[3], "a") as out:
        out.write("started\n")
    while True:
        try:
            return await websockets.connect(url, max_size=None, max_queue=queue,
                                            ping_interval=None, compression=None)
        except OSError:
            await asyncio.sleep(0.1)


async def record(url, path):
    ws = await connect(url)
    with open(path, "a") as out:
        out.write("open\n")
        out.flush()
        try:
            async for message in ws:
                out.write(message.hex() + "\n")
                out.flush()
        except websockets.ConnectionClosed:
            pass
        out.write(f"closed {ws.close_code}\n")


async def stall(url, path, count):
    # A queue of one: once it is full the library stops taking bytes too.
    ws = await connect(url, queue=1)
    sock = ws.transport.get_extra_info("socket")
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1)
    with open(path, "a") as out:
        out.write("open\n")
        for _ in range(count):
            out.write((await ws.recv()).hex() + "\n")
        out.write("stalled\n")
        out.flush()
        ws.transport.pause_reading()
        while not os.path.exists(path + ".resume"):
            await asyncio.sleep(0.1)
        # A connection the service has dropped ends as soon as this side
        # speaks again (its window update meets the reset).
        ws.transport.resume_reading()
        received = 0
        try:
            async def drain():
                nonlocal received
                async for _ in ws:
                    received += 1
            await asyncio.wait_for(drain(), 10)
        except asyncio.TimeoutError:
            out.write("still open\n")
            return
        except websockets.ConnectionClosed:
            pass
        out.write("ended after %d more\n" % received)


if __name__ == "__main__":
    mode, url, path = sys.argv[1:4]
    if mode == "record":
        asyncio.run(record(url, path))
    else:
        asyncio.run(stall(url, path, int(sys.argv[4])))
