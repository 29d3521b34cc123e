#!/usr/bin/python3
"""Reads messages stored by tests/net/postfix.sh. Prints PASS/FAIL lines.

    postfix_check.py parse NAME FILE [SUBJECT [BODY [ATTACHMENT]]]
        Python's email parser (policy default) finds no defect in the
        message or any of its parts; with the optional texts: the subject,
        the text of the plain body and the attachment's name read back as
        these (UTF-8 arguments); "-" leaves one out.
    postfix_check.py dkim NAME FILE ALGORITHM
        the first DKIM-Signature uses ALGORITHM and python3-dkim verifies it,
        fetching the key over DNS (run inside the namespace)
    postfix_check.py control NAME KEY SELECTOR ALGORITHM
        python3-dkim's own signature with KEY (a PEM file) for sign.test
        verifies against the published record, and fails once a signed
        header changed: the records and the verifier are right, whatever
        the module does (run inside the namespace)
    postfix_check.py header FILE FIELD
        prints the first FIELD header, unfolded (no check)"""
import email
import email.policy
import re
import sys

failed = 0


def check(name, ok, detail=""):
    global failed
    print(("PASS %s" % name) if ok else ("FAIL %s: %s" % (name, detail)))
    failed += 0 if ok else 1


def attachment_bytes():
    """What postfix_probe.php and postfix_client.py attach."""
    return bytes(((i * 13 + i // 5) & 0xFF) for i in range(3000))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def parse(name, path, subject="-", body="-", attachment="-"):
    raw = read(path)
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    defects = [(part.get_content_type(), [repr(d) for d in part.defects]) for part in msg.walk()
               if part.defects]
    check(name + "_parses_without_defects", not defects, str(defects)[:600])
    # Defects of single header fields live in each header's own object. An
    # encoded word as Content-Type's name= is there for older readers and
    # has to be quoted (its "=" and "?" end a bare token); the parser notes
    # that form, and reads the name from filename*= all the same.
    quoted_word = ("encoded word inside quoted string", "missing trailing whitespace after encoded-word")
    defects = []
    for part in msg.walk():
        for (field, value), (_, raw_value) in zip(part.items(), part.raw_items()):
            found = [str(d) for d in getattr(value, "defects", ())]
            if field.lower() == "content-type" and re.search(r'\bname="=\?', raw_value):
                found = [d for d in found if d not in quoted_word]
            if found:
                defects.append((field, found))
    check(name + "_header_fields_without_defects", not defects, str(defects)[:600])
    # Every header line of every part, as it came (8-bit bytes come out of
    # the byte parser as surrogate escapes).
    eight_bit = ["%s: %s" % item for part in msg.walk() for item in part.raw_items()
                 if re.search(r"[^\x00-\x7f]", item[0] + item[1])]
    check(name + "_header_is_7bit", not eight_bit, repr(eight_bit[:3])[:300])
    if subject != "-":
        check(name + "_subject_reads_back", str(msg["subject"]) == subject, repr(str(msg["subject"])))
    if body != "-":
        plain = msg.get_body(preferencelist=("plain",))
        got = plain.get_content() if plain is not None else None
        check(name + "_text_body_reads_back", got is not None and body in got, repr(got)[:300])
    if attachment != "-":
        # The part with a file name, wherever it is: an inline text/plain
        # attachment is no attachment to iter_attachments().
        parts = [part for part in msg.walk() if part.get_filename() is not None]
        names = [part.get_filename() for part in parts]
        check(name + "_attachment_name_reads_back", names == [attachment],
              "%r, expected [%r]; headers: %r" % (names, attachment, [list(p.items()) for p in parts]))
        data = parts[0].get_payload(decode=True) if len(parts) == 1 else None
        check(name + "_attachment_bytes_read_back", data == attachment_bytes(),
              "%d bytes" % len(data or b""))


def verify(name, path, algorithm):
    import dkim
    raw = read(path)
    msg = email.message_from_bytes(raw, policy=email.policy.compat32)
    signature = msg.get("DKIM-Signature")
    if signature is None:
        check(name + "_signed", False, "no DKIM-Signature header")
        return
    tags = dict((k.strip(), v.strip()) for k, _, v in
                (t.partition("=") for t in re.sub(r"\s+", "", signature).split(";") if t))
    check(name + "_signature_algorithm", tags.get("a") == algorithm, "a=%s" % tags.get("a"))
    check(name + "_relaxed_relaxed", tags.get("c") == "relaxed/relaxed", "c=%s" % tags.get("c"))
    signed = set(h.lower() for h in tags.get("h", "").split(":"))
    wanted = {"from", "to", "subject", "date", "message-id", "mime-version", "content-type"}
    check(name + "_signs_the_main_headers", wanted <= signed, "h=%s" % tags.get("h"))
    logs = []

    class Log:
        def debug(self, m, *a):
            logs.append(m % a if a else m)
        info = error = warning = debug

    try:
        ok = dkim.verify(raw, logger=Log())
    except Exception as e:  # the verifier's own errors say why
        ok, logs = False, logs + [repr(e)]
    check(name + "_verified_by_python3_dkim", ok, " | ".join(str(l) for l in logs)[-600:])


def control(name, key_file, selector, algorithm):
    import base64
    import dkim
    with open(key_file, "rb") as f:
        pem = f.read()
    if algorithm == "ed25519-sha256":
        # python3-dkim takes an Ed25519 key as the bare 32-byte seed, which
        # ends the PKCS#8 DER inside the PEM.
        der = base64.b64decode(b"".join(pem.strip().split(b"\n")[1:-1]))
        pem = base64.b64encode(der[-32:])
    message = (b"From: shop@sign.test\r\nTo: control@tls.test\r\nSubject: control\r\n"
               b"Date: Sat, 02 Jan 2027 00:00:00 +0000\r\n\r\nbody\r\n")
    signed = dkim.sign(message, selector.encode(), b"sign.test", pem, canonicalize=(b"relaxed", b"relaxed"),
                       signature_algorithm=algorithm.encode()) + message
    check(name + "_reference_signature_verifies", dkim.verify(signed))
    check(name + "_changed_header_fails_verification",
          not dkim.verify(signed.replace(b"Subject: control", b"Subject: Xcontrol")))


def header(path, field):
    msg = email.message_from_bytes(read(path), policy=email.policy.compat32)
    value = msg.get(field)
    print(re.sub(r"\s+", " ", value) if value else "")


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "parse":
        parse(*sys.argv[2:])
    elif command == "dkim":
        verify(*sys.argv[2:])
    elif command == "control":
        control(*sys.argv[2:])
    else:
        header(*sys.argv[2:])
    sys.exit(1 if failed else 0)
