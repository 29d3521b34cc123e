#!/usr/bin/python3
"""Runs the calls of hostile.php under the sanitized module, in batches of
one function's calls, many batches side by side. Inside a batch each call
that ends its process (a sanitizer report, a crash, a hang, or the script
ended by a fatal error or an exit, as some functions do) ends only a forked
child; the next child goes on after it.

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
DEADLINE = 25 * 60   # seconds for the whole run

build_dir, out_dir = sys.argv[1], sys.argv[2]
jobs = int(sys.argv[3]) if len(sys.argv) > 3 else os.cpu_count()
setup = sanitizers.Setup(build_dir)
setup.check()
script = os.path.join(sanitizers.HERE, "hostile.php")
out_dir = os.path.abspath(out_dir)
os.makedirs(out_dir, exist_ok=True)
work = tempfile.mkdtemp(prefix="hostile-", dir=out_dir)
started = time.monotonic()
reruns = 0
lock = threading.Lock()


def php(*args, timeout=BATCH_TIMEOUT, exact_stacks=False):
    # Files a function writes land in a scratch folder, and nothing outside
    # it is open to the script (the CLI reads the script itself before
    # open_basedir applies), so putfile_lib writes nowhere else.
    cmd = setup.php("open_basedir=" + work, "memory_limit=-1") + [script, *args]
    return subprocess.run(cmd, cwd=work, env=setup.env(zend_alloc=False, exact_stacks=exact_stacks),
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=timeout)


def index():
    r = subprocess.run(setup.php() + [script, "index"], env=setup.env(zend_alloc=False),
                       capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        raise SystemExit("hostile.php index failed:\n" + r.stderr[-3000:])
    rows = []
    for line in r.stdout.splitlines():
        name, first, count = line.split()
        rows.append((name, int(first), int(count)))
    return rows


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


def confirmed_leaks(first, last):
    """The batches run with the fast unwinder, which loses frames; a child
    whose leak report may hold one of the module's runs its calls again
    with exact stacks, and that report decides."""
    global reruns
    with lock:
        reruns += 1
    try:
        r = php("run", str(first), str(last + 1), os.path.join(work, "progress-exact-%d" % first),
                exact_stacks=True)
    except subprocess.TimeoutExpired:
        return [("", "? (the run with exact stacks did not end within %d s)" % BATCH_TIMEOUT, "")]
    err = r.stderr.decode("utf-8", "replace")
    found = []
    for _, _, _, text in children(err)[:1]:
        found = module_leaks(text)
    return found


def run_batch(function, first, end):
    """Runs calls first..end-1; returns (faults, calls run), a fault being
    (key, call, excerpt)."""
    if time.monotonic() - started > DEADLINE:
        return [("the run's time was up", first, "")], 0
    progress = os.path.join(work, "progress-%d" % first)
    try:
        r = php("run", str(first), str(end), progress)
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
        if child_first is not None and sanitizers.leak_candidates(setup, text, "\nfatal error\n" in text):
            leaks = confirmed_leaks(child_first, call)
        for head, frame, excerpt in leaks:
            # A leak is found when the child ends: any of its calls made it.
            faults.append(("LSan: leak from " + frame.split(" in ", 1)[-1].replace(setup.sources, "src/"),
                           call, "calls %d to %d of one process\n%s" % (child_first, call, excerpt)))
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
    rows = index()
    batches = []
    for name, first, count in rows:
        for b in range(first, first + count, BATCH):
            batches.append((name, b, min(b + BATCH, first + count)))
    # The slowest batches (big texts) are spread over the run by starting
    # the functions' batches interleaved.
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
    for name, first, count in rows:
        if not faults[name]:
            print("PASS hostile %s (%d calls)" % (name, ran[name]))
            continue
        for n, (key, (call, times, excerpt)) in enumerate(sorted(faults[name].items())):
            what = describe(call)
            if key.startswith("LSan:"):
                what = "the end of a process whose last call was " + what
            path = os.path.join(out_dir, "hostile-%s-%d.txt" % (name, n))
            with open(path, "w") as f:
                f.write(what + "\n\n" + excerpt + "\n")
            print("FAIL hostile %s: %s, first at %s (%d calls met it; %s)" % (name, key, what, times, path))
    print("hostile: %d calls in %.0f s (%d children run again for exact leak stacks)"
          % (sum(ran.values()), time.monotonic() - started, reruns))


main()
