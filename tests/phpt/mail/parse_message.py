#!/usr/bin/python3
"""Reads a composed message with Python's own email parser and prints what a
mail reader would take from it, as JSON of Base64 texts (bytes exactly as
decoded, no charset conversion): subject, sender and recipient names and
addresses, the plain and HTML bodies, the attachment's names, type and bytes.
Usage: parse_message.py MESSAGE-FILE"""
import base64
import email
import email.header
import email.utils
import json
import re
import sys
from email import policy


def b64(data):
    return base64.b64encode(data).decode("ascii")


def raw(text):
    # Header text as the parser holds it: 8-bit bytes as surrogate escapes.
    return text.encode("ascii", "surrogateescape")


def quoted_param(field, key):
    found = re.search(r';\s*' + key + r'="([^"]*)"', field)
    return found.group(1) if found else None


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
        "parts": [],
    }
    for part in msg.walk():
        if part.is_multipart():
            continue
        entry = {"type": part.get_content_type(),
                 "charset": part.get_content_charset(),
                 "body": b64(part.get_payload(decode=True))}
        # The parser's own parameter reader replaces 8-bit bytes, so the
        # quoted values are read from the stored header text.
        fields = {key.lower(): value for key, value in part.raw_items()}
        name = quoted_param(fields.get("content-type", ""), "name")
        filename = quoted_param(fields.get("content-disposition", ""), "filename")
        if name is not None:
            entry["name"] = b64(raw(name))
        if filename is not None:
            entry["filename"] = b64(raw(filename))
        out["parts"].append(entry)
    json.dump(out, sys.stdout)


main()
