#!/usr/bin/python3
"""The reference client of tests/net/postfix.sh (VELMAR_POSTFIX_CLIENT=python):
does with Python's email package, smtplib, ssl and python3-dkim what the
module is meant to do with the same inputs and velmar.* settings, so that
every check of the harness can be shown to pass against a client known to
be right.

    postfix_client.py [velmar.NAME=VALUE...] DIR NAME LANGUAGE SENDER RECIPIENTS
                      SUBJECT HTML TEXT ATTACHMENT DEBUG

Arguments as for postfix_probe.php; the output has the same shape: a
transcript (when DEBUG > 0), warnings, and "result N" last."""
import base64
import email.policy
import email.utils
import os
import re
import smtplib
import socket
import ssl
import sys
from email.message import EmailMessage

import dkim
import dns.resolver

settings = {"velmar.smtp_tls": "opportunistic"}
args = sys.argv[1:]
while args and args[0].startswith("velmar."):
    key, _, value = args.pop(0).partition("=")
    settings[key] = value
directory, name, language, sender, recipients, subject, html, text, attachment, debug = args
debug = int(debug)
out = []


def say(line):
    if debug:
        out.append(line)


def warn(line):
    out.append("Warning: client: " + line)


def attachment_bytes():
    return bytes(((i * 13 + i // 5) & 0xFF) for i in range(3000))


def compose():
    msg = EmailMessage(policy=email.policy.SMTP)
    msg["From"] = sender
    msg["To"] = recipients
    msg["Subject"] = subject
    msg["Date"] = email.utils.formatdate()
    msg["Message-ID"] = email.utils.make_msgid(domain="shop.test")
    msg.set_content(text or re.sub("<[^>]*>", "", html), cte="base64")
    msg.add_alternative(html, subtype="html", cte="base64")
    if attachment:
        os.makedirs(os.path.join(directory, name), exist_ok=True)
        with open(os.path.join(directory, name, attachment), "wb") as f:
            f.write(attachment_bytes())
        msg.add_attachment(attachment_bytes(), maintype="application", subtype="octet-stream",
                           filename=attachment)
    raw = msg.as_bytes()
    domain = settings.get("velmar.dkim_domain", "")
    if domain:
        with open(settings["velmar.dkim_key"], "rb") as f:
            pem = f.read()
        der = base64.b64decode(b"".join(pem.strip().split(b"\n")[1:-1]))
        if len(der) == 48:  # PKCS#8 of an Ed25519 key: 16 bytes of prefix, the 32-byte seed
            # python3-dkim takes an Ed25519 key as the bare seed.
            key, algorithm = base64.b64encode(der[-32:]), b"ed25519-sha256"
        else:
            key, algorithm = pem, b"rsa-sha256"
        signature = dkim.sign(raw, settings["velmar.dkim_selector"].encode(), domain.encode(), key,
                              canonicalize=(b"relaxed", b"relaxed"), signature_algorithm=algorithm,
                              include_headers=[b"from", b"to", b"subject", b"date", b"message-id",
                                               b"mime-version", b"content-type"])
        raw = signature + raw
    with open(os.path.join(directory, name + ".eml"), "wb") as f:
        f.write(raw)
    return raw


def address(item):
    return re.sub(r"\s", "", re.sub(r">.*", "", re.sub(r"[^<]*<", "", item)))


def context(verify, hostname=None):
    if not verify:
        return ssl._create_unverified_context()
    cafile = settings.get("velmar.smtp_cafile") or None
    ctx = ssl.create_default_context(cafile=cafile)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    return ctx


def tls_line(conn):
    say("TLS: %s %s" % (conn.sock.version(), conn.sock.cipher()[0]))


def helo_name():
    return settings.get("velmar.helo_name") or socket.getfqdn()


def open_session(host, port, mode):
    """A connection after EHLO (and STARTTLS when the mode asks or allows)."""
    if port == 465:
        conn = smtplib.SMTP_SSL(host, port, local_hostname=helo_name(), timeout=10,
                                context=context(True))
        tls_line(conn)
        code, reply = conn.ehlo()
        say("%d %s" % (code, reply.decode()))
        return conn
    conn = smtplib.SMTP(host, port, local_hostname=helo_name(), timeout=10)
    if mode == "off":
        code, reply = conn.helo()
        say("HELO %s: %d %s" % (helo_name(), code, reply.decode()))
        return conn
    code, reply = conn.ehlo()
    say("EHLO %s: %d %s" % (helo_name(), code, reply.decode()))
    if conn.has_extn("starttls"):
        conn.starttls(context=context(mode == "required"))
        tls_line(conn)
        conn.ehlo()
    elif mode == "required":
        conn.close()
        raise smtplib.SMTPException("%s offers no STARTTLS" % host)
    return conn


def exchanger(domain):
    try:
        answers = sorted(dns.resolver.resolve(domain, "MX"), key=lambda r: r.preference)
        return str(answers[0].exchange).rstrip(".")
    except dns.resolver.NoAnswer:
        return domain


def main():
    raw = compose()
    from_address = address(sender)
    items = [item for item in recipients.split(",") if item.strip()]
    relay = settings.get("velmar.smtp_relay", "")
    mode = settings["velmar.smtp_tls"]
    if relay:
        host, _, port = relay.rpartition(":")
        try:
            conn = open_session(host, int(port), "required")
            user = settings.get("velmar.smtp_user", "")
            if user:
                mechanisms = conn.esmtp_features.get("auth", "").upper().split()
                say("AUTH %s ****" % ("PLAIN" if "PLAIN" in mechanisms else "LOGIN"))
                conn.login(user, settings.get("velmar.smtp_password", ""))
            refused = conn.sendmail(from_address, [address(i) for i in items], raw)
            conn.quit()
            if refused:
                warn("refused: %s" % refused)
                return 1
        except (OSError, smtplib.SMTPException) as e:
            warn("relay %s: %s" % (relay, e))
            return 1
        return 0
    for n, item in enumerate(items, 1):
        rcpt = address(item)
        try:
            host = exchanger(rcpt.rpartition("@")[2])
            conn = open_session(host, 25, mode)
            conn.sendmail(from_address, [rcpt], raw)
            conn.quit()
        except (OSError, smtplib.SMTPException, dns.exception.DNSException) as e:
            warn("%s: %s" % (rcpt, e))
            return n
    return 0


result = main()
print("\n".join(out))
print("result %d" % result)
