#!/usr/bin/python3
"""Reads a valgrind memcheck log and reports what Velmar itself lost or
misused. PHP's own fatal-error path loses some blocks when its allocator is
off (the compiled main script, the formatted message); those are PHP's, so
a block counts as Velmar's only when the first frame of its allocation
stack that belongs to Velmar comes before any PHP error routine.
Memory errors count when their innermost frame is Velmar's (PCRE's JIT code
makes valgrind report jumps on values it cannot follow)."""
import re
import sys

log_path, source_root = sys.argv[1], sys.argv[2]


def is_ours(frame):
    return source_root in frame or "velmar.so" in frame


def is_php_error(frame):
    return re.search(r"\b(zend_error\w*|php_error_cb|zend_bailout|_zend_bailout)\b", frame) is not None


records, current = [], []
for line in open(log_path, errors="replace"):
    body = re.sub(r"^==\d+== ?", "", line.rstrip("\n"))
    if not body.strip():
        if current:
            records.append(current)
        current = []
    else:
        current.append(body)
if current:
    records.append(current)

problems = []
for record in records:
    head, frames = record[0], [l for l in record[1:] if re.match(r"\s+(at|by) ", l)]
    if "definitely lost" in head or "possibly lost" in head:
        for frame in frames:
            if is_php_error(frame):
                break
            if is_ours(frame):
                problems.append(head.strip() + " | " + frame.strip())
                break
    elif re.match(r"(Invalid|Conditional jump|Use of uninitialised|Mismatched|Syscall param)", head):
        if frames and is_ours(frames[0]):
            problems.append(head.strip() + " | " + frames[0].strip())

for p in problems:
    print(p)
sys.exit(1 if problems else 0)
