#!/usr/bin/python3
"""Compares the replies kept under load with the same requests served
alone (mix.lua's files), after masking what differs by design between two
runs of a page: dates and Message-IDs of composed mail, MIME boundaries, and
the demo's microtime() stamps and elapsed seconds.

    compare.py MIX REFS SAMPLES      exit 1 on any difference
"""
import os
import re
import sys

mix, refs, samples = sys.argv[1:4]
requests = [line.split("\t")[:2] for line in open(mix, encoding="utf-8")
            if line.strip() and not line.startswith("#")]

DATE = re.compile(rb"(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                  rb"\d{4} \d\d:\d\d:\d\d [+-]\d{4}")
MESSAGE_ID = re.compile(rb"(Message-ID:\s*)<[^>\r\n]*>", re.I)
BOUNDARY = re.compile(rb'boundary="?([^"\';\s]+)', re.I)
MICROTIME = re.compile(rb"0\.\d{8} \d{9,10}")
# The demo's client page shows how long it took: "0.00" alone, "0.02" under load.
ELAPSED = re.compile(rb'(id="elapsed-seconds">)-?\d+\.\d\d|(string\(\d+\) (?:&quot;|"))-?\d+\.\d\d((?:&quot;|"))')
# The demo's image page writes its copy under a name tempnam() makes for
# the request.
COPY_NAME = re.compile(rb"/copy-[A-Za-z0-9]{6}\b")


def masked(body):
    for boundary in set(BOUNDARY.findall(body)):
        body = body.replace(boundary, b"BOUNDARY")
    body = DATE.sub(b"DATE", body)
    body = MESSAGE_ID.sub(rb"\1<MESSAGE-ID>", body)
    body = MICROTIME.sub(b"MICROTIME", body)
    body = COPY_NAME.sub(b"/copy-NAME", body)
    body = ELAPSED.sub(lambda m: (m.group(1) or m.group(2)) + b"SECONDS" + (m.group(3) or b""), body)
    return body


def first_difference(a, b):
    la, lb = a.split(b"\n"), b.split(b"\n")
    for i, (x, y) in enumerate(zip(la, lb)):
        if x != y:
            return "line %d: alone %r, under load %r" % (i + 1, x[:120], y[:120])
    return "lengths %d and %d" % (len(a), len(b))


compared = 0
faults = []
per_index = {}
for name in sorted(os.listdir(samples)):
    if name.endswith(".status"):
        continue
    index = int(name.split(".")[0])
    ref_path = os.path.join(refs, "%d.ref" % index)
    if not os.path.exists(ref_path):
        faults.append("%s: no reply served alone to compare with" % name)
        continue
    ref = masked(open(ref_path, "rb").read())
    got = masked(open(os.path.join(samples, name), "rb").read())
    compared += 1
    per_index[index] = per_index.get(index, 0) + 1
    if got != ref:
        method, path = requests[index] if index < len(requests) else ("?", "?")
        faults.append("%s %s (reply %s): %s" % (method, path, name, first_difference(ref, got)))
missing = [" ".join(requests[i]) for i in range(len(requests)) if i not in per_index]
for m in missing:
    faults.append("%s: no reply kept under load" % m)
for f in faults:
    print(f)
print("%d replies compared over %d requests, %d differ" % (compared, len(per_index), len(faults)))
sys.exit(1 if faults else 0)
