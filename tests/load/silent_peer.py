#!/usr/bin/python3
"""Peers that accept and never answer: an HTTP server and an SMTP server
whose process has stopped responding. Listens on each ADDRESS:PORT given,
holds every connection open without a byte, and ends after LIFETIME
seconds at most.

    silent_peer.py LIFETIME ADDRESS:PORT...
"""
import selectors
import socket
import sys
import time

lifetime = float(sys.argv[1])
sel = selectors.DefaultSelector()
held = []
for address in sys.argv[2:]:
    host, port = address.rsplit(":", 1)
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((host, int(port)))
    s.listen(128)
    sel.register(s, selectors.EVENT_READ)
print("listening", flush=True)
end = time.monotonic() + lifetime
while time.monotonic() < end:
    for key, _ in sel.select(timeout=0.2):
        conn, _ = key.fileobj.accept()
        held.append(conn)   # never read, never written, closed at the end
        if len(held) > 4096:
            held.pop(0).close()
