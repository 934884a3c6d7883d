#!/usr/bin/python3
"""Clients that misbehave on purpose, for the service's WebSocket tests (raw sockets).

    ws_abuse.py status PORT HOST ORIGIN    prints the status line the service answers
                                           an upgrade with (ORIGIN "-": no Origin header)
    ws_abuse.py flood PORT FILE MIB        opens a stream and sends MIB MiB of pings
                                           without reading; writes "flooded N bytes"
                                           (fewer when the service stops reading), then
                                           keeps the connection until FILE.done exists
    ws_abuse.py slow PORT FILE             opens a stream, then takes 200 bytes every
                                           2 s; writes "ended after N s" when the
                                           service closes it, "still open" after 60 s
    ws_abuse.py silent PORT N FILE         opens N connections that never send a byte,
                                           writes "opened N", keeps them until FILE.done
"""
import base64
import os
import socket
import sys
import time

KEY = base64.b64encode(os.urandom(16)).decode()
TCP_CLOSE = 7  # tcpi_state, the first byte of struct tcp_info


def request(host, origin=None):
    lines = [f"GET / HTTP/1.1", f"Host: {host}", "Upgrade: websocket", "Connection: Upgrade",
             "Sec-WebSocket-Version: 13", f"Sec-WebSocket-Key: {KEY}"]
    if origin:
        lines.append(f"Origin: {origin}")
    return ("\r\n".join(lines) + "\r\n\r\n").encode()


def head(sock):
    data = b""
    while b"\r\n\r\n" not in data:
        more = sock.recv(1)
        if not more:
            break
        data += more
    return data.decode(errors="replace")


def open_stream(port, receive_buffer=0):
    sock = socket.socket()
    if receive_buffer:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    sock.connect(("127.0.0.1", port))
    sock.sendall(request(f"127.0.0.1:{port}"))
    answer = head(sock)
    if not answer.startswith("HTTP/1.1 101 "):
        sys.exit(f"no stream: {answer!r}")
    return sock


def ping(payload):
    mask = os.urandom(4)
    return bytes([0x89, 0x80 | len(payload)]) + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))


def wait_done(path):
    while not os.path.exists(path + ".done"):
        time.sleep(0.1)


def main():
    mode, port = sys.argv[1], int(sys.argv[2])
    if mode == "status":
        host, origin = sys.argv[3], sys.argv[4]
        sock = socket.create_connection(("127.0.0.1", port))
        sock.sendall(request(host, None if origin == "-" else origin))
        print(head(sock).split("\r\n")[0])
    elif mode == "flood":
        path, mib = sys.argv[3], int(sys.argv[4])
        sock = open_stream(port, 4096)
        frame = ping(b"p" * 125) * 64
        sock.settimeout(5)
        sent = 0
        try:
            while sent < mib << 20:
                sock.sendall(frame)
                sent += len(frame)
        except (socket.timeout, OSError):
            pass  # the service stopped taking them
        with open(path, "a") as out:
            out.write(f"flooded {sent} bytes\n")
        wait_done(path)
    elif mode == "slow":
        path = sys.argv[3]
        sock = open_stream(port, 4096)
        start = time.monotonic()
        with open(path, "a") as out:
            out.write("open\n")
            out.flush()
            while time.monotonic() - start < 60:
                try:
                    if not sock.recv(200):
                        break
                except ConnectionResetError:
                    break
                # A reset ends the connection while the bytes already here
                # can still be read: the kernel's state says it first.
                if sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 1)[0] == TCP_CLOSE:
                    break
                time.sleep(2)
            else:
                out.write("still open\n")
                return
            out.write(f"ended after {time.monotonic() - start:.0f} s\n")
    elif mode == "silent":
        count, path = int(sys.argv[3]), sys.argv[4]
        held = []
        for _ in range(count):
            s = socket.socket()
            s.connect(("127.0.0.1", port))
            held.append(s)
        with open(path, "a") as out:
            out.write(f"opened {count}\n")
        wait_done(path)
    else:
        sys.exit(f"unknown mode {mode}")


if __name__ == "__main__":
    main()
