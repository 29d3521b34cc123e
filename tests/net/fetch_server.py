"""A scripted HTTP/0.9 peer for readfile_lib's fetch: records each request
line exactly (to the file named by argv[2]) and answers by the path asked
for. Listens on argv[1]:80 inside the test's network namespace."""
import socket
import struct
import sys
import threading
import time

HOST = sys.argv[1]
RECORD = sys.argv[2]
lock = threading.Lock()


def read_line(conn):
    data = b""
    conn.settimeout(10)
    while not data.endswith(b"\r\n") and len(data) < 200000:
        chunk = conn.recv(1)
        if not chunk:
            break
        data += chunk
    return data


def wait_until_gone(conn, seconds=15):
    conn.settimeout(seconds)
    try:
        while conn.recv(4096):
            pass
    except OSError:
        pass


def reset(conn):
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))


def serve(conn):
    try:
        line = read_line(conn)
        with lock, open(RECORD, "ab") as f:
            f.write(line.hex().encode() + b"\n")
        path = line.rstrip(b"\r\n").split(b" ")[1] if b" " in line else b""
        if path.endswith(b"/status"):
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nX-Test: yes\r\n\r\nbody after headers\n")
        elif path.endswith(b"/nul"):
            conn.sendall(b"\x00head\x00\x00middle\x00" * 1000 + b"\x00")
        elif path.endswith(b"/close"):
            pass
        elif path.endswith(b"/silent"):
            wait_until_gone(conn)
        elif path.endswith(b"/reset"):
            # Part of the document, then a reset (SO_LINGER of 0 sends RST
            # on close) instead of an orderly end.
            conn.sendall(b"r" * 30000)
            time.sleep(0.2)
            reset(conn)
        elif path.endswith(b"/reset-first"):
            reset(conn)
        elif path.endswith(b"/short-length"):
            # Promises more than it sends, then closes in order.
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this")
        elif path.endswith(b"/short-chunk"):
            conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc")
        elif path.endswith(b"/part"):
            conn.sendall(b"p" * 30000)
            wait_until_gone(conn)
        else:
            conn.sendall(b"recorded")
    finally:
        conn.close()


def main():
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind((HOST, 80))
    srv.listen(16)
    while True:
        conn, _ = srv.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


main()
