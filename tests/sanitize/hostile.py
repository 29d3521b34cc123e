#!/usr/bin/python3
"""Runs the calls of hostile.php under the sanitized module, in batches of
one function's calls, many batches side by side. Inside a batch each call
that ends its process (a sanitizer report, a crash, a hang, or the script
ended by a fatal error or an exit, as some functions do) ends only a forked
child; the next child goes on after it.

Which calls: every function's core calls, which meet it with every hostile
value, and a seeded share of the others that grows with the cores, so that
the run takes about the same time on a small machine as on a big one. The
environment sets it otherwise:
    VELMAR_LONG=1                every call (the whole product; hours on two cores)
    VELMAR_HOSTILE_SHARE=0..1    that share of the other calls
    VELMAR_HOSTILE_SEED=TEXT     another sample of them (the default is fixed)
    VELMAR_HOSTILE_ONLY=F,G      only these functions

Prints one line per function: "PASS hostile F (N calls)", or one
"FAIL hostile F: what, first at CALL (N calls met it)" per distinct fault.
Full reports go to OUT/hostile-*.txt.

    hostile.py BUILD_DIR OUT_DIR [JOBS]"""
import collections
import concurrent.futures
import os
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sanitizers  # noqa: E402

BATCH = 150          # calls per process, at most
BATCH_TIMEOUT = 600  # seconds for one batch (a call has 60 s, see hostile.php)
# The share of the calls beyond the core ones that each core takes on. A
# call costs little, but each child that a fatal error or an exit ends
# costs a leak check (about 0.1 s under the sanitizers), and most functions
# end many: the core calls take about three CPU-minutes, the whole product
# about forty. Two cores then run the core calls and 4% of the others in
# about two minutes; fifteen, 30% of them in about as long.
SHARE_PER_CORE = 0.02

build_dir, out_dir = sys.argv[1], sys.argv[2]
jobs = int(sys.argv[3]) if len(sys.argv) > 3 else os.cpu_count()
long_form = os.environ.get("VELMAR_LONG") == "1"
share = float(os.environ.get("VELMAR_HOSTILE_SHARE") or (1 if long_form else min(1.0, jobs * SHARE_PER_CORE)))
seed = os.environ.get("VELMAR_HOSTILE_SEED") or "velmar"
# Seconds for the whole run: the short form's sample is sized to end well
# within it on two cores.
DEADLINE = (24 if long_form else 0.5) * 3600
setup = sanitizers.Setup(build_dir)
setup.check()
script = os.path.join(sanitizers.HERE, "hostile.php")
out_dir = os.path.abspath(out_dir)
os.makedirs(out_dir, exist_ok=True)
work = tempfile.mkdtemp(prefix="hostile-", dir=out_dir)
started = time.monotonic()
reruns = 0
lock = threading.Lock()


def php(function, calls, tag, timeout=BATCH_TIMEOUT, exact_stacks=False):
    """Runs the calls of function numbered in the list calls in one process. The fast
    pass (exact_stacks false) leaves its reports unsymbolized, which halves
    the cost of each child's leak check; whatever it finds runs again with
    exact, symbolized stacks."""
    # Files a function writes land in a scratch folder, and nothing outside
    # it is open to the script (the CLI reads the script itself before
    # open_basedir applies), so putfile_lib writes nowhere else. The network
    # namespace has nothing to talk to; a low socket time-out keeps a call
    # that waits on a peer anyway well inside the call's time.
    listing = os.path.join(work, "calls-" + tag)
    with open(listing, "w") as f:
        f.write("".join("%d\n" % k for k in calls))
    cmd = setup.php("open_basedir=" + work, "memory_limit=-1", "default_socket_timeout=2") + \
        [script, "run", function, str(firsts[function]), listing, os.path.join(work, "progress-" + tag)]
    return subprocess.run(cmd, cwd=work,
                          env=setup.env(zend_alloc=False, exact_stacks=exact_stacks, symbolize=exact_stacks),
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=timeout)


def listing(mode, *args):
    r = subprocess.run(setup.php() + [script, mode, *args], env=setup.env(zend_alloc=False),
                       capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        raise SystemExit("hostile.php %s failed:\n%s" % (mode, r.stderr[-3000:]))
    return [line.split() for line in r.stdout.splitlines()]


firsts = {}   # function -> the number of its first call


def plan():
    """[(function, its calls in the whole list, the calls picked)]"""
    counts = {}
    for name, first, count in listing("index"):
        firsts[name], counts[name] = int(first), int(count)
    only = [f for f in os.environ.get("VELMAR_HOSTILE_ONLY", "").split(",") if f]
    unknown = set(only) - set(counts)
    if unknown:
        raise SystemExit("VELMAR_HOSTILE_ONLY names no function of the module: " + " ".join(sorted(unknown)))
    return [(row[0], counts[row[0]], [int(k) for k in row[1:]]) for row in listing("pick", repr(share), seed)
            if not only or row[0] in only]


def children(err):
    """Splits a batch's standard error into its children: (first call, last
    call, how the child ended, its text), a call None when it ran none."""
    out, first, last, start, pos = [], None, None, 0, 0
    for line in err.splitlines(keepends=True):
        pos += len(line)
        if line.startswith("call "):
            last = int(line[5:])
            if first is None:
                first = last
        elif line.startswith("child "):
            out.append((first, last if first is not None else None, line.strip()[6:], err[start:pos]))
            start, first = pos, None
    return out


def module_leaks(text):
    # Request memory a fatal error leaves behind is PHP's to free at the
    # end of the request; it is plain heap here only because PHP's
    # allocator is off. Memory of the module's own never is.
    return [(head, frame, text[text.find(head):][:4000])
            for head, frame in sanitizers.our_leaks(setup, text, host_blocks="\nfatal error\n" not in text)]


def exact_child(function, calls):
    """Runs a child's calls again with exact, symbolized stacks: the text of
    its first child, or None when that run did not end in time."""
    global reruns
    with lock:
        reruns += 1
    try:
        r = php(function, calls, "exact-%d" % calls[0], exact_stacks=True)
    except subprocess.TimeoutExpired:
        return None
    parts = children(r.stderr.decode("utf-8", "replace"))
    return parts[0][3] if parts else ""


def confirmed_leaks(function, calls):
    """The batches run with the fast unwinder, which loses frames; a child
    whose leak report may hold one of the module's runs its calls again
    with exact stacks, and that report decides."""
    text = exact_child(function, calls)
    if text is None:
        return [("", "? (the run with exact stacks did not end within %d s)" % BATCH_TIMEOUT, "")]
    return module_leaks(text)


def run_batch(function, calls):
    """Runs the numbered calls; returns (faults, calls run), a fault being
    (key, call, excerpt)."""
    first = calls[0]
    if time.monotonic() - started > DEADLINE:
        return [("the run's time was up", first, "")], 0
    place = {k: i for i, k in enumerate(calls)}
    try:
        r = php(function, calls, str(first))
        err = r.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired as e:
        err = (e.stderr or b"").decode("utf-8", "replace")
        return [("batch not done within %d s" % BATCH_TIMEOUT, first, err[-3000:])], 0
    faults, ran = [], 0
    parts = children(err)
    if not parts:
        return [("the batch ran no child (status %d)" % r.returncode, first, err[-3000:])], 0
    for child_first, last, ending, text in parts:
        call = first if last is None else last
        ran += text.count("\ncall ") + text.startswith("call ")
        finished = "\nend\n" in "\n" + text
        report = sanitizers.first_report(setup, text)
        leaks = []
        own = calls[place[child_first]:place[call] + 1] if child_first is not None else []
        if own and sanitizers.leak_candidates(setup, text, "\nfatal error\n" in text):
            leaks = confirmed_leaks(function, own)
        for head, frame, excerpt in leaks:
            # A leak is found when the child ends: any of its calls made it.
            faults.append(("LSan: leak from " + frame.split(" in ", 1)[-1].replace(setup.sources, "src/"),
                           call, "calls %d to %d of one process\n%s" % (child_first, call, excerpt)))
        if report and own:
            # The fast pass's report names no functions: the same calls
            # again with symbolized stacks say where.
            exact = exact_child(function, own)
            report = (exact and sanitizers.first_report(setup, exact)) or report
        if report:
            faults.append((report[0], call, report[1]))
        elif ending == "signal 14":
            faults.append(("no end within the call's time", call, text[-3000:]))
        elif ending.startswith("signal"):
            faults.append(("ended by %s and no report" % ending, call, text[-3000:]))
        elif not finished and ending not in ("exit 0", "exit 255") and "ERROR: LeakSanitizer" not in text:
            # 0: exit (perror_lib, movepage_lib); 255: a fatal error; 1 when
            # LeakSanitizer found what PHP lost.
            faults.append(("ended with %s and no report" % ending, call, text[-3000:]))
    return faults, ran


def describe(k):
    r = subprocess.run(setup.php() + [script, "describe", str(k)], env=setup.env(zend_alloc=False),
                       capture_output=True, text=True, timeout=60)
    return r.stdout.strip() or "call %d" % k


def main():
    rows = plan()
    # The functions' batches interleaved: every function's first batch
    # comes before any function's second, so the slow ones (big texts, many
    # children ended) spread over the run.
    per_function = [[(name, picked[b:b + BATCH]) for b in range(0, len(picked), BATCH)]
                    for name, _, picked in rows]
    batches = []
    for i in range(max(map(len, per_function), default=0)):
        batches += [batches_of[i] for batches_of in per_function if i < len(batches_of)]
    faults = collections.defaultdict(dict)   # function -> key -> [first call, count, excerpt]
    ran = collections.Counter()
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = {pool.submit(run_batch, *b): b for b in batches}
        for fut in concurrent.futures.as_completed(futures):
            name = futures[fut][0]
            found, n = fut.result()
            ran[name] += n
            for key, call, excerpt in found:
                entry = faults[name].setdefault(key, [call, 0, excerpt])
                entry[1] += 1
                if call < entry[0]:
                    entry[0], entry[2] = call, excerpt
    for name, count, picked in rows:
        if not faults[name]:
            print("PASS hostile %s (%d calls of %d)" % (name, ran[name], count))
            continue
        for n, (key, (call, times, excerpt)) in enumerate(sorted(faults[name].items())):
            what = describe(call)
            if key.startswith("LSan:"):
                what = "the end of a process whose last call was " + what
            path = os.path.join(out_dir, "hostile-%s-%d.txt" % (name, n))
            with open(path, "w") as f:
                f.write(what + "\n\n" + excerpt + "\n")
            print("FAIL hostile %s: %s, first at %s (%d calls met it; %s)" % (name, key, what, times, path))
    print("hostile: %d calls of %d (share %.3g of the non-core calls, seed %r) in %.0f s"
          " (%d children run again with exact stacks)"
          % (sum(ran.values()), sum(r[1] for r in rows), share, seed, time.monotonic() - started, reruns))


main()
