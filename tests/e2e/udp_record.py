#!/usr/bin/env python3
"""Records every UDP datagram that reaches 127.0.0.1:PORT, one hex line each.

    udp_record.py PORT FILE
"""
import socket
import sys

sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
sock.bind(("127.0.0.1", int(sys.argv[1])))
with open(sys.argv[2], "a") as out:
    while True:
        data = sock.recv(65536)
        out.write(data.hex() + "\n")
        out.flush()
