#!/usr/bin/python3
"""A name server that has stopped answering, for one zone: every query for a
name inside never.resolves.test (however the resolver's search list
extends it) is read and left unanswered; any other name is refused at
once, so the pages that look up nothing of that zone go on as before.
Listens on UDP ADDRESS:53, writes the number of queries it kept quiet about
to COUNT_FILE as they come, and ends after LIFETIME seconds at most.

    silent_resolver.py LIFETIME ADDRESS COUNT_FILE
"""
import socket
import sys
import time

SILENT_ZONE = b"never.resolves.test"

lifetime = float(sys.argv[1])
address = sys.argv[2]
count_file = sys.argv[3]

s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((address, 53))
s.settimeout(0.2)
print("listening", flush=True)


def question_name(query):
    labels, pos = [], 12
    while pos < len(query) and query[pos] != 0:
        n = query[pos]
        labels.append(query[pos + 1:pos + 1 + n])
        pos += 1 + n
    return b".".join(labels).lower(), pos + 5


held = 0
end = time.monotonic() + lifetime
while time.monotonic() < end:
    try:
        query, peer = s.recvfrom(4096)
    except socket.timeout:
        continue
    if len(query) < 12:
        continue
    name, question_end = question_name(query)
    if SILENT_ZONE in name:
        held += 1
        with open(count_file, "w") as f:
            f.write(str(held))
        continue
    # REFUSED, with the question echoed back.
    reply = bytearray(query[:question_end])
    reply[2] = 0x80 | (query[2] & 0x01)
    reply[3] = 0x05
    reply[6:12] = b"\0\0\0\0\0\0"
    s.sendto(bytes(reply), peer)
