"""A scripted name server for the lookup tests, on argv[1]:53 over UDP and
TCP, with web servers on 127.0.0.3-5:80 that answer with their own address
(so a fetch shows which address a lookup chose), and a mail server on
127.0.0.3:25 that logs the first command ("smtp EHLO name") and refuses it. Each query is logged to
argv[2] as "udp NAME TYPE" or "tcp NAME TYPE" (a dot inside a label as "\."). The replies are written byte
by byte here, so that a malformed one is exactly as malformed as the test
wants: no DNS library would send them.

Names (under lookup.test for addresses, MX records under their own test
domains) and what they get:
  a            A 127.0.0.3
  slow         A 127.0.0.3, three seconds late (each query on its own)
  big          over UDP a reply cut short (TC, no answer); over TCP A 127.0.0.4
  alias        CNAME hop, hop CNAME end, end A 127.0.0.5, all in one answer
  noise        first a reply with another id and one for another question,
               then A 127.0.0.3
  relayhost    CNAME mail, mail A 127.0.0.3 (for AAAA the alias alone)
  direct       A 127.0.0.3
  two          A 192.0.2.1 (no route to it in the namespace), A 127.0.0.4
  order        A 127.0.0.5, A 127.0.0.3
  fail         SERVFAIL
  bad          an A record that runs past the end of the message
  loop         an A record whose owner is a pointer to itself
  multi.test   MX 30, 10 and 20 (mx30, mx10, mx20.multi.test)
  cmx.test     CNAME real.test, real.test MX 5 mx.real.test
  badmx.test   MX 20 first.badmx.test, an MX 10 whose exchanger is a pointer
               loop, then a record that runs past the end
  escape.test  MX 10 to a name whose first label holds a dot and a blank
  forward.test MX 10 whose exchanger is a pointer forward, into the next record
  slowmx.test  MX 10 mx.slowmx.test, three seconds late
  anything else NXDOMAIN
"""
import socket
import struct
import sys
import threading
import time

HOST = sys.argv[1]
LOG = sys.argv[2]
lock = threading.Lock()
TYPES = {1: "A", 5: "CNAME", 15: "MX", 28: "AAAA"}


def log(how, name, qtype):
    with lock, open(LOG, "a") as f:
        f.write("%s %s %s\n" % (how, name, TYPES.get(qtype, str(qtype))))


def wire(name):
    out = b""
    for label in name.split("."):
        out += bytes([len(label)]) + label.encode()
    return out + b"\0"


def record(owner, rtype, data):
    return owner + struct.pack(">HHIH", rtype, 1, 60, len(data)) + data


def header(qid, rcode=0, an=0, tc=False):
    flags = 0x8180 | rcode | (0x0200 if tc else 0)
    return struct.pack(">HHHHHH", qid, flags, 1, an, 0, 0)


QUESTION = b"\xc0\x0c"  # a pointer to the question's name


def reply_for(qid, question, name, qtype, tcp):
    """A list of (delay, bytes) to send for the query."""
    if name == "a.lookup.test" and qtype == 1:
        return [(0, header(qid, an=1) + question + record(QUESTION, 1, socket.inet_aton("127.0.0.3")))]
    if name == "slow.lookup.test" and qtype == 1:
        return [(3, header(qid, an=1) + question + record(QUESTION, 1, socket.inet_aton("127.0.0.3")))]
    if name == "big.lookup.test" and qtype == 1:
        if not tcp:
            return [(0, header(qid, tc=True) + question)]
        return [(0, header(qid, an=1) + question + record(QUESTION, 1, socket.inet_aton("127.0.0.4")))]
    if name == "alias.lookup.test" and qtype == 1:
        # hop.lookup.test written as "hop" and a pointer to "lookup.test"
        # inside the question (offset 12 + len("\x05alias")).
        hop = b"\x03hop\xc0\x12"
        first = record(QUESTION, 5, hop)
        hop_at = 12 + len(question) + len(first) - len(hop)
        end = b"\x03end\xc0\x12"
        second = record(struct.pack(">H", 0xC000 | hop_at), 5, end)
        end_at = 12 + len(question) + len(first) + len(second) - len(end)
        third = record(struct.pack(">H", 0xC000 | end_at), 1, socket.inet_aton("127.0.0.5"))
        return [(0, header(qid, an=3) + question + first + second + third)]
    if name == "noise.lookup.test" and qtype == 1:
        other = wire("other.lookup.test") + struct.pack(">HH", 1, 1)
        good = header(qid, an=1) + question + record(QUESTION, 1, socket.inet_aton("127.0.0.3"))
        return [(0, header((qid + 1) & 0xFFFF, an=1) + question + record(QUESTION, 1, socket.inet_aton("127.0.0.4"))),
                (0, header(qid, an=1) + other + record(QUESTION, 1, socket.inet_aton("127.0.0.4"))),
                (0.05, good)]
    if name == "relayhost.lookup.test" and qtype in (1, 28):
        alias = record(QUESTION, 5, b"\x04mail\xc0\x16")
        if qtype == 28:
            return [(0, header(qid, an=1) + question + alias)]
        mail_at = 12 + len(question) + len(alias) - 7
        address = record(struct.pack(">H", 0xC000 | mail_at), 1, socket.inet_aton("127.0.0.3"))
        return [(0, header(qid, an=2) + question + alias + address)]
    if name == "direct.lookup.test" and qtype == 1:
        return [(0, header(qid, an=1) + question + record(QUESTION, 1, socket.inet_aton("127.0.0.3")))]
    if name == "two.lookup.test" and qtype == 1:
        # The first address has no route inside the namespace.
        both = record(QUESTION, 1, socket.inet_aton("192.0.2.1")) + record(QUESTION, 1, socket.inet_aton("127.0.0.4"))
        return [(0, header(qid, an=2) + question + both)]
    if name == "order.lookup.test" and qtype == 1:
        both = record(QUESTION, 1, socket.inet_aton("127.0.0.5")) + record(QUESTION, 1, socket.inet_aton("127.0.0.3"))
        return [(0, header(qid, an=2) + question + both)]
    if name == "fail.lookup.test":
        return [(0, header(qid, rcode=2) + question)]
    if name == "bad.lookup.test" and qtype == 1:
        return [(0, header(qid, an=1) + question + QUESTION + struct.pack(">HHIH", 1, 1, 60, 4) + b"\x7f\x00")]
    if name == "loop.lookup.test" and qtype == 1:
        at = 12 + len(question)
        return [(0, header(qid, an=1) + question + struct.pack(">H", 0xC000 | at)
                 + struct.pack(">HHIH", 1, 1, 60, 4) + socket.inet_aton("127.0.0.3"))]
    if name == "multi.test" and qtype == 15:
        body = b""
        for pref in (30, 10, 20):
            body += record(QUESTION, 15, struct.pack(">H", pref) + b"\x04mx%d\xc0\x0c" % pref)
        return [(0, header(qid, an=3) + question + body)]
    if name == "cmx.test" and qtype == 15:
        cname = record(QUESTION, 5, wire("real.test"))
        real_at = 12 + len(question) + len(cname) - len(wire("real.test"))
        mx = record(struct.pack(">H", 0xC000 | real_at), 15, struct.pack(">H", 5) + b"\x02mx" + struct.pack(">H", 0xC000 | real_at))
        return [(0, header(qid, an=2) + question + cname + mx)]
    if name == "badmx.test" and qtype == 15:
        good = record(QUESTION, 15, struct.pack(">H", 20) + b"\x05first\xc0\x0c")
        loop_at = 12 + len(question) + len(good) + 2 + 10 + 2
        looped = record(QUESTION, 15, struct.pack(">H", 10) + struct.pack(">H", 0xC000 | loop_at))
        cut = QUESTION + struct.pack(">HHIH", 15, 1, 60, 40) + b"\x00\x05"
        return [(0, header(qid, an=3) + question + good + looped + cut)]
    if name == "escape.test" and qtype == 15:
        # A label holding a dot and a blank.
        exchanger = b"\x05a.b c\xc0\x0c"
        return [(0, header(qid, an=1) + question + record(QUESTION, 15, struct.pack(">H", 10) + exchanger))]
    if name == "forward.test" and qtype == 15:
        # The exchanger is a pointer forward, to a name in the next record.
        first_len = 2 + 10 + 4
        target = 12 + len(question) + first_len + 2 + 10
        mx = record(QUESTION, 15, struct.pack(">H", 10) + struct.pack(">H", 0xC000 | target))
        txt = record(QUESTION, 16, wire("fwd.forward.test"))
        return [(0, header(qid, an=2) + question + mx + txt)]
    if name == "slowmx.test" and qtype == 15:
        return [(3, header(qid, an=1) + question + record(QUESTION, 15, struct.pack(">H", 10) + b"\x02mx\xc0\x0c"))]
    return [(0, header(qid, rcode=3) + question)]


def parse(query):
    """id, the question's bytes, its name (lower case) and type; None when unreadable."""
    if len(query) < 17:
        return None
    qid = struct.unpack(">H", query[:2])[0]
    pos = 12
    labels = []
    while pos < len(query) and query[pos] != 0 and len(labels) < 128:
        n = query[pos]
        labels.append(query[pos + 1:pos + 1 + n].decode("latin-1").replace(".", "\\."))
        pos += 1 + n
    if pos + 5 > len(query):
        return None
    question = query[12:pos + 5]
    qtype = struct.unpack(">H", query[pos + 1:pos + 3])[0]
    return qid, question, ".".join(labels).lower(), qtype


def serve_udp():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((HOST, 53))
    while True:
        query, peer = sock.recvfrom(4096)
        parsed = parse(query)
        if not parsed:
            continue
        qid, question, name, qtype = parsed
        log("udp", name, qtype)
        for delay, data in reply_for(qid, question, name, qtype, False):
            if delay:
                threading.Timer(delay, sock.sendto, (data, peer)).start()
            else:
                sock.sendto(data, peer)


def read_exactly(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def serve_tcp_one(conn):
    conn.settimeout(15)
    try:
        size = read_exactly(conn, 2)
        query = size and read_exactly(conn, struct.unpack(">H", size)[0])
        parsed = query and parse(query)
        if not parsed:
            return
        qid, question, name, qtype = parsed
        log("tcp", name, qtype)
        for delay, data in reply_for(qid, question, name, qtype, True):
            time.sleep(delay)
            conn.sendall(struct.pack(">H", len(data)) + data)
        time.sleep(0.5)
    except OSError:
        pass
    finally:
        conn.close()


def listen(address, port):
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind((address, port))
    srv.listen(16)
    return srv


def serve_threaded(address, port, serve_one):
    """Accepts for ever, each connection served on a thread of its own."""
    srv = listen(address, port)
    while True:
        conn, _ = srv.accept()
        threading.Thread(target=serve_one, args=(conn,), daemon=True).start()


def serve_smtp_one(conn):
    """Greets, logs the client's first command and refuses it."""
    try:
        conn.settimeout(5)
        conn.sendall(b"220 lookup test\r\n")
        line = b""
        while not line.endswith(b"\n") and len(line) < 1000:
            chunk = conn.recv(1)
            if not chunk:
                break
            line += chunk
        with lock, open(LOG, "a") as f:
            f.write("smtp %s\n" % line.decode("latin-1").rstrip("\r\n"))
        conn.sendall(b"554 no\r\n")
        time.sleep(0.2)
    except OSError:
        pass
    finally:
        conn.close()


def serve_web(address):
    srv = listen(address, 80)
    while True:
        conn, _ = srv.accept()
        try:
            conn.settimeout(5)
            conn.recv(4096)
            conn.sendall(b"at " + address.encode())
        except OSError:
            pass
        finally:
            conn.close()


for target in [lambda: serve_threaded(HOST, 53, serve_tcp_one), lambda: serve_threaded("127.0.0.3", 25, serve_smtp_one)] + [lambda a=a: serve_web(a) for a in ("127.0.0.3", "127.0.0.4", "127.0.0.5")]:
    threading.Thread(target=target, daemon=True).start()
print("listening", flush=True)
serve_udp()
