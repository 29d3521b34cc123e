#!/usr/bin/python3
"""Where the test Postfix of tests/net/postfix.sh hands on what it accepted.

    postfix_sink.py DIR ADDRESS PORT

Every message lands in DIR as N.eml (the bytes as Postfix sent them) and
N.json (the envelope: sender and all recipients of the one transaction).
Writes DIR/ready once listening; stops by itself after ten minutes."""
import json
import os
import sys
import threading
import time

from aiosmtpd.controller import Controller

LIFETIME = 600


class Store:
    def __init__(self, directory):
        self.directory = directory
        self.lock = threading.Lock()
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.count += 1
            n = self.count
        base = os.path.join(self.directory, "%d" % n)
        with open(base + ".eml.part", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".json.part", "w") as f:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos}, f)
        # The shell waits for the .json file: it appears last, whole.
        os.rename(base + ".eml.part", base + ".eml")
        os.rename(base + ".json.part", base + ".json")
        return "250 stored as %d" % n


def main():
    directory, address, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
    # A name of its own: Postfix refuses to relay to a server that greets
    # with Postfix's own name (a mail loop).
    controller = Controller(Store(directory), hostname=address, port=port,
                            server_hostname="sink.velmar.test", ready_timeout=10)
    controller.start()
    with open(os.path.join(directory, "ready"), "w") as f:
        f.write("ready\n")
    time.sleep(LIFETIME)


if __name__ == "__main__":
    main()
