#!/usr/bin/python3
"""Checks what the storing servers of tests/net/mail.sh received against what
mailsource_lib composed: each message arrived byte for byte at the exchanger
its recipient's domain names, once per recipient, and Python's email parser
reads the inputs back out of it (subject, sender name, both bodies, the
attachment's name and bytes), with no 8-bit byte in any header line.

    mail_check.py WORK_DIR STORE_DIR EXPECTED_HELO
Prints PASS/FAIL lines."""
import email
import email.policy
import glob
import json
import os
import re
import sys

work, store, helo = sys.argv[1], sys.argv[2], sys.argv[3]
failed = 0


def check(name, ok, detail=""):
    global failed
    print(("PASS %s" if ok else "FAIL %s") % name + ("" if ok or not detail else ": " + detail))
    failed += 0 if ok else 1


stored = []
for path in sorted(glob.glob(os.path.join(store, "*.eml"))):
    with open(path, "rb") as f:
        content = f.read()
    with open(path[:-4] + ".json") as f:
        stored.append((content, json.load(f)))
with open(os.path.join(work, "inputs.json")) as f:
    inputs = json.load(f)

# Where each recipient's mail must land: the lowest-preference exchanger
# (mx1, not mx2), another domain's exchanger, and a domain without MX
# records at its own address.
expected = {
    0: [("buyer@shop.test", "127.0.0.11"), ("desk@other.test", "127.0.0.13")],
    1: [("someone@nomx.test", "127.0.0.14")],
}
for n, recipients in expected.items():
    with open(os.path.join(work, "composed-%d.eml" % n), "rb") as f:
        composed = f.read()
    got = [(meta["rcpt_tos"], meta["address"], meta) for content, meta in stored if content == composed]
    check("message_%d_stored_byte_for_byte_per_recipient" % n,
          sorted((r[0][0], r[1]) for r in got) == sorted(recipients) and all(len(r[0]) == 1 for r in got),
          "stored copies: %s; all stored: %s" % ([(r[0], r[1]) for r in got],
                                                 [(m["rcpt_tos"], m["address"], len(c)) for c, m in stored]))
    check("message_%d_envelope_sender" % n, all(r[2]["mail_from"] == "shop@shop.test" for r in got),
          str([r[2]["mail_from"] for r in got]))
    check("message_%d_helo_names_this_host" % n, all(r[2]["helo"] == helo for r in got),
          "%s, expected %s" % ([r[2]["helo"] for r in got], helo))

    msg = email.message_from_bytes(composed, policy=email.policy.default)
    want = inputs[n]
    check("message_%d_subject_decodes" % n, str(msg["subject"]) == want["subject"], repr(str(msg["subject"])))
    sender = msg["from"].addresses[0]
    check("message_%d_sender_name_decodes" % n,
          sender.display_name == want["sender_name"] and sender.addr_spec == "shop@shop.test",
          repr((sender.display_name, sender.addr_spec)))
    charset = "euc-kr" if want["language"] == "ko" else "us-ascii"
    plain = msg.get_body(preferencelist=("plain",))
    html = msg.get_body(preferencelist=("html",))
    plain_text = plain.get_payload(decode=True).decode(charset) if plain else None
    html_text = html.get_payload(decode=True).decode(charset) if html else None
    check("message_%d_html_body_decodes" % n, html_text == want["html"], repr(html_text)[:200])
    if want["text"]:
        check("message_%d_text_body_decodes" % n, plain_text == want["text"], repr(plain_text)[:200])
    else:
        check("message_%d_text_body_from_the_html" % n,
              plain_text is not None and "<" not in plain_text and "12,000" in plain_text, repr(plain_text)[:200])
    # Every header line, the parts' own included, is 7-bit: a strict
    # receiver refuses 8-bit bytes there.
    raw = email.message_from_bytes(composed, policy=email.policy.compat32)
    eight_bit = [(name, value) for part in raw.walk() for name, value in part.raw_items()
                 if any(ord(c) > 127 for c in name + value)]
    check("message_%d_headers_7bit" % n, not eight_bit, repr(eight_bit[:2])[:200])
    parts = list(msg.iter_attachments())
    if want["attachment"]:
        ok = len(parts) == 1
        detail = "%d attachments" % len(parts)
        if ok:
            # The name as the parser reads it back (RFC 2231 or an encoded
            # word), in the message's charset.
            expected_name = bytes.fromhex(want["attachment"]["name_hex"]).decode(charset)
            name = parts[0].get_filename()
            data = parts[0].get_payload(decode=True)
            ok = name == expected_name and data.hex() == want["attachment"]["data_hex"]
            detail = "name %r, expected %r; %d bytes" % (name, expected_name, len(data or b""))
        check("message_%d_attachment_decodes" % n, ok, detail)
    else:
        check("message_%d_no_attachment" % n, not parts, "%d attachments" % len(parts))

sys.exit(1 if failed else 0)
