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


def read(path):
    with open(path, "rb") as f:
        return f.read()


def parse(name, path, subject="-", body="-", attachment="-"):
    raw = read(path)
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    defects = [(part.get_content_type(), [repr(d) for d in part.defects]) for part in msg.walk()
               if part.defects]
    # Header defects hide in each header's own object.
    for part in msg.walk():
        for field, value in part.items():
            if getattr(value, "defects", None):
                defects.append((field, [repr(d) for d in value.defects]))
    check(name + "_parses_without_defects", not defects, str(defects)[:600])
    eight_bit = [line for line in raw.split(b"\r\n\r\n", 1)[0].split(b"\n") if re.search(rb"[\x80-\xff]", line)]
    check(name + "_header_is_7bit", not eight_bit, repr(eight_bit[:3])[:300])
    if subject != "-":
        check(name + "_subject_reads_back", str(msg["subject"]) == subject, repr(str(msg["subject"])))
    if body != "-":
        plain = msg.get_body(preferencelist=("plain",))
        got = plain.get_content() if plain is not None else None
        check(name + "_text_body_reads_back", got is not None and body in got, repr(got)[:300])
    if attachment != "-":
        names = [part.get_filename() for part in msg.iter_attachments()]
        check(name + "_attachment_name_reads_back", names == [attachment],
              "%r, expected [%r]; headers: %r" % (names, attachment,
                                                  [(k, v) for p in msg.iter_attachments() for k, v in p.items()]))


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
    else:
        header(*sys.argv[2:])
    sys.exit(1 if failed else 0)
