#!/usr/bin/python3
"""SMTP servers for tests/net/mail.sh, run inside its network namespace.

    mail_servers.py store DIR [--tls CERT KEY] ADDRESS...
                                           aiosmtpd on port 25 of each address
                                           (offering STARTTLS with that
                                           certificate); every message lands
                                           in DIR as N.eml (the bytes as
                                           received) and N.json (envelope,
                                           HELO name, address, TLS version)
    mail_servers.py scripted DIR           misbehaving servers on port 25 of
                                           127.0.0.21 to 127.0.0.26; what each
                                           connection sent goes to DIR/ADDRESS.log

Both stop by themselves after ten minutes."""
import json
import os
import socket
import sys
import threading
import time

LIFETIME = 600


def store(directory, addresses):
    from aiosmtpd.controller import Controller

    tls_context = None
    if addresses[:1] == ["--tls"]:
        import ssl
        tls_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls_context.load_cert_chain(addresses[1], addresses[2])
        addresses = addresses[3:]

    lock = threading.Lock()
    count = [0]

    class Store:
        def __init__(self, address):
            self.address = address

        async def handle_DATA(self, server, session, envelope):
            with lock:
                count[0] += 1
                n = count[0]
            with open(os.path.join(directory, "%d.eml" % n), "wb") as f:
                f.write(envelope.original_content)
            # After STARTTLS the session keeps the TLS layer's details.
            ssl_object = session.ssl.get("ssl_object") if session.ssl else None
            tls = ssl_object.version() if ssl_object else None
            meta = {"address": self.address, "helo": session.host_name,
                    "mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos}
            if tls_context is not None:
                meta["tls"] = tls
            with open(os.path.join(directory, "%d.json" % n), "w") as f:
                json.dump(meta, f)
            return "250 stored as %d" % n

    controllers = []
    for address in addresses:
        c = Controller(Store(address), hostname=address, port=25, ready_timeout=10, tls_context=tls_context)
        c.start()
        controllers.append(c)
    with open(os.path.join(directory, "ready"), "w") as f:
        f.write("ready\n")
    time.sleep(LIFETIME)


def scripted(directory):
    # Each: the greeting in pieces, then a function from a command line to
    # the reply pieces (None: close without a reply).
    def usual(line):
        word = line.split(b" ")[0].split(b":")[0].lower()
        return {b"data": [b"354 go ahead\r\n"], b"quit": [b"221 bye\r\n"]}.get(word, [b"250 ok\r\n"])

    servers = {
        # Refuses at once, and refuses again whatever comes next.
        "127.0.0.21": ([b"421 mx.velmar.test busy, try later\r\n"], lambda line: [b"421 busy\r\n"]),
        "127.0.0.22": ([b"220 ready\r\n"],
                       lambda line: [b"250 bye\r\n"] if line.lower() == b"quit" else usual(line)),
        "127.0.0.23": ([b"220 ready\r\n"], lambda line: None if line.lower() == b"quit" else usual(line)),
        "127.0.0.24": ([b"220-mx.velmar.test ESMTP\r\n", b"220-this greeting has\r\n", b"220 three lines\r\n"],
                       lambda line: [b"250-hello\r\n", b"250-two", b" pieces\r\n", b"250 end\r\n"]
                       if line.startswith(b"EHLO") else usual(line)),
        "127.0.0.25": (None, None),  # silent
        # Knows only HELO, as the oldest servers do.
        "127.0.0.26": ([b"220 ready\r\n"],
                       lambda line: [b"500 5.5.1 command unrecognized\r\n"] if line.startswith(b"EHLO") else usual(line)),
    }

    def talk(conn, address, greeting, answer):
        log = open(os.path.join(directory, address + ".log"), "ab")
        conn.settimeout(30)
        try:
            if greeting is None:
                while conn.recv(4096):
                    pass
                return
            for i, piece in enumerate(greeting):
                if i:
                    time.sleep(0.3)
                conn.sendall(piece)
            buffer, in_data = b"", False
            while True:
                end = buffer.find(b"\r\n.\r\n") if in_data else buffer.find(b"\r\n")
                if end < 0:
                    chunk = conn.recv(65536)
                    if not chunk:
                        return
                    buffer += chunk
                    continue
                end += 5 if in_data else 2
                item, buffer = buffer[:end], buffer[end:]
                log.write(b"DATA " if in_data else b"LINE ")
                log.write((b"%d " % len(item)) + (item if not in_data else b"") + b"\n")
                log.flush()
                line = item[:-2]
                reply = [b"250 ok\r\n"] if in_data else answer(line)
                if reply is None:
                    return
                for i, piece in enumerate(reply):
                    if i:
                        time.sleep(0.3)
                    conn.sendall(piece)
                in_data = not in_data and line.lower() == b"data" and reply[0].startswith(b"354")
        except OSError:
            pass
        finally:
            log.write(b"CLOSED\n")
            log.close()
            conn.close()

    def serve(address, greeting, answer):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((address, 25))
        s.listen(8)
        while True:
            conn, _ = s.accept()
            threading.Thread(target=talk, args=(conn, address, greeting, answer), daemon=True).start()

    for address, (greeting, answer) in servers.items():
        threading.Thread(target=serve, args=(address, greeting, answer), daemon=True).start()
    time.sleep(0.5)
    with open(os.path.join(directory, "ready"), "w") as f:
        f.write("ready\n")
    time.sleep(LIFETIME)


if __name__ == "__main__":
    if sys.argv[1] == "store":
        store(sys.argv[2], sys.argv[3:])
    else:
        scripted(sys.argv[2])
