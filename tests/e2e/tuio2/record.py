#!/usr/bin/env python3
"""Records every UDP datagram that reaches ADDRESS:PORT, one hex line each.

    record.py ADDRESS PORT FILE
"""
import socket
import sys

sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
sock.bind((sys.argv[1], int(sys.argv[2])))
with open(sys.argv[3], "a") as out:
    while True:
        out.write(sock.recv(65536).hex() + "\n")
        out.flush()
