#!/usr/bin/env python3
"""A master agent that misbehaves, for korvan's subagent to survive.

    bad_master.py MODE ADDRESS ACCEPTS_FILE

ADDRESS is a socket path or tcp:HOST:PORT. One line per accepted connection
is appended to ACCEPTS_FILE. MODE:
  silent   accepts, reads everything, never answers
  close    accepts and closes at once
  garbage  sends 4 KB of random bytes after accepting, then reads on
  half     sends a header that claims 1000 bytes, 10 of them, then nothing
  huge     sends a header that claims 0x7fffffff bytes, then nothing
  stale    binds the socket file and ends without removing it: a socket
           file with no listener
"""
import os
import selectors
import socket
import struct
import sys

mode, address, accepts_file = sys.argv[1:4]

if address.startswith("tcp:"):
    host, port = address[4:].rsplit(":", 1)
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((host, int(port)))
else:
    path = address[5:] if address.startswith("unix:") else address
    if os.path.exists(path):
        os.unlink(path)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    if mode == "stale":
        os._exit(0)  # the file stays behind, nobody listens
server.listen(16)


def header(payload_length):
    # AgentX v1, a Response-PDU (18), network byte order flag set.
    return struct.pack("!BBBBIIII", 1, 18, 0x10, 0, 1, 1, 1, payload_length)


selector = selectors.DefaultSelector()
selector.register(server, selectors.EVENT_READ)
with open(accepts_file, "a", buffering=1) as accepts:
    while True:
        for key, _ in selector.select():
            if key.fileobj is server:
                conn, _ = server.accept()
                accepts.write("accept\n")
                if mode == "close":
                    conn.close()
                    continue
                if mode == "garbage":
                    conn.sendall(os.urandom(4096))
                elif mode == "half":
                    conn.sendall(header(1000) + b"\0" * 10)
                elif mode == "huge":
                    conn.sendall(header(0x7FFFFFFF))
                selector.register(conn, selectors.EVENT_READ)
            else:
                try:
                    data = key.fileobj.recv(65536)
                except OSError:
                    data = b""
                if not data:
                    selector.unregister(key.fileobj)
                    key.fileobj.close()
