#!/usr/bin/python3
"""The peers the thread suite's pages talk to, inside its network namespace:
a document server that answers every request with the same bytes
(readfile_lib's and imgresize_lib's http:// sources) and an SMTP sink that
accepts every message and keeps none (sockmail_lib's exchanger). Each
connection is served on a thread of its own and held at most a few seconds;
the process ends after LIFETIME seconds at most.

    peers.py LIFETIME DOCUMENT-ADDRESS DOCROOT SMTP-ADDRESS
"""
import os
import socket
import socketserver
import sys
import threading
import time

lifetime = float(sys.argv[1])
doc_address, docroot, smtp_address = sys.argv[2], sys.argv[3], sys.argv[4]


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True
    request_queue_size = 256


class Documents(socketserver.StreamRequestHandler):
    """Reads the request line and sends the named file of DOCROOT (its base
    name only), then closes: the bytes alone for a request line without a
    version (HTTP/0.9, what readfile_lib sends), else an HTTP/1.0 reply."""
    timeout = 5

    def handle(self):
        line = self.rfile.readline(8192).decode("latin-1")
        parts = line.split()
        name = os.path.basename(parts[1]) if len(parts) > 1 else ""
        path = os.path.join(docroot, name)
        if name and os.path.isfile(path):
            with open(path, "rb") as f:
                body = f.read()
            head = "HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body)
        else:
            body = b"not here\n"
            head = "HTTP/1.0 404 Not Found\r\nContent-Length: %d\r\n\r\n" % len(body)
        self.wfile.write((head.encode() if len(parts) > 2 else b"") + body)


class Sink(socketserver.StreamRequestHandler):
    """Just enough SMTP to take a message: every command is accepted."""
    timeout = 5

    def reply(self, text):
        self.wfile.write(text.encode() + b"\r\n")

    def handle(self):
        self.reply("220 sink.test ESMTP")
        while True:
            line = self.rfile.readline(65536)
            if not line:
                return
            verb = line.strip().split(b" ")[0].upper()
            if verb == b"DATA":
                self.reply("354 go on")
                while True:
                    data = self.rfile.readline(1 << 20)
                    if not data or data == b".\r\n":
                        break
                self.reply("250 taken")
            elif verb == b"QUIT":
                self.reply("221 bye")
                return
            else:
                self.reply("250 ok")


def serve(server):
    server.serve_forever(poll_interval=0.2)


servers = []
for address, handler in ((doc_address, Documents), (smtp_address, Sink)):
    host, port = address.rsplit(":", 1)
    server = Server((host, int(port)), handler)
    servers.append(server)
    threading.Thread(target=serve, args=(server,), daemon=True).start()
print("listening", flush=True)
time.sleep(lifetime)
for server in servers:
    server.shutdown()
