#!/usr/bin/python3
"""Reads a composed message with Python's own email parser and prints what a
mail reader would take from it, as JSON of Base64 texts (bytes exactly as
decoded, no charset conversion): subject, sender and recipient names and
addresses, the plain and HTML bodies, the attachment's names (read as today's
readers read them, given back in the message's charset), type and bytes, and
every defect the parser finds.
Usage: parse_message.py MESSAGE-FILE"""
import base64
import email
import email.header
import email.utils
import json
import sys
from email import policy


def b64(data):
    return base64.b64encode(data).decode("ascii")


def raw(text):
    # Header text as the parser holds it: 8-bit bytes as surrogate escapes.
    return text.encode("ascii", "surrogateescape")


def decoded_header(value):
    out = b""
    for chunk, charset in email.header.decode_header(value):
        out += chunk if isinstance(chunk, bytes) else raw(chunk)
    return out


def named(value):
    result = []
    for name, address in email.utils.getaddresses([value]):
        result.append({"name": b64(decoded_header(name)) if name else "",
                       "address": address})
    return result


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    msg = email.message_from_bytes(data, policy=policy.compat32)
    out = {
        "defects": [type(d).__name__ for part in msg.walk() for d in part.defects],
        "subject": b64(decoded_header(msg["Subject"])),
        "from": named(msg["From"]),
        "to": named(msg["To"]),
        "message_id": msg["Message-ID"],
        "date": msg["Date"],
        "date_epoch": email.utils.mktime_tz(email.utils.parsedate_tz(msg["Date"])),
        "structure": [part.get_content_type() for part in msg.walk()],
        "charset": msg.get_param("charset") or next(
            (p.get_content_charset() for p in msg.walk() if p.get_content_charset()), "us-ascii"),
        "parts": [],
    }
    for part in msg.walk():
        if part.is_multipart():
            continue
        entry = {"type": part.get_content_type(),
                 "charset": part.get_content_charset(),
                 "body": b64(part.get_payload(decode=True))}
        out["parts"].append(entry)
    # Attachment names as today's readers take them (policy default: RFC
    # 2231 continuations and encoded words decoded to Unicode), given back
    # in the message's charset; and the defects that parser finds in any
    # header field.
    modern = email.message_from_bytes(data, policy=policy.default)
    out["header_defects"] = []
    leaves = [part for part in modern.walk() if not part.is_multipart()]
    for part, entry in zip(leaves, out["parts"]):
        for key, value in part.items():
            for d in getattr(value, "defects", ()):
                out["header_defects"].append(key + ": " + str(d))
        charset = part.get_content_charset() or out["charset"]
        name = part.get_param("name")
        filename = part.get_filename()
        if name is not None:
            entry["name"] = b64(str(name).encode(charset))
        if filename is not None:
            entry["filename"] = b64(filename.encode(charset))
    out["header_defects"] += [type(d).__name__ for part in modern.walk() for d in part.defects]
    json.dump(out, sys.stdout)


main()
