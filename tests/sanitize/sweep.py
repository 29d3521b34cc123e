#!/usr/bin/python3
"""Sweeps the memory limit across the whole work of one large call of each
function (sweep.php), with the module built under AddressSanitizer and PHP's
own allocator on, since the memory limit lives in it.

For each case a run without a limit gives the expected output and what the
call needs (the allocator's peak real usage above its usage before the call);
then one process per limit, from the usage before the call up to past that
need. A run passes when it ends with the expected output, or with PHP's
"Allowed memory size of" fatal error after which the shutdown function ran;
it fails when the process is killed by the hard memory limit (exit 137),
crashes, gives any sanitizer report, ends otherwise, or LeakSanitizer finds
memory that the module allocated.

Each case runs twice: with the allocator's free pages filled first and
without (sweep.php). Prints "PASS sweep CASE MODE (...)" or
"FAIL sweep CASE MODE: ..." for each.

    sweep.py BUILD_DIR OUT_DIR [JOBS]"""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sanitizers  # noqa: E402

STEPS = 24          # limits between the usage before the call and its need
MIN_STEP = 16384    # bytes
RUN_TIMEOUT = 120   # seconds for one run
FATAL = "Allowed memory size of"

build_dir, out_dir = sys.argv[1], os.path.abspath(sys.argv[2])
jobs = int(sys.argv[3]) if len(sys.argv) > 3 else os.cpu_count()
setup = sanitizers.Setup(build_dir)
setup.check()
script = os.path.join(sanitizers.HERE, "sweep.php")
os.makedirs(out_dir, exist_ok=True)
work = tempfile.mkdtemp(prefix="sweep-", dir=out_dir)
started = time.monotonic()


MODES = ("unfilled", "filled")   # see sweep.php


def run(case, offset):
    name, mode = case.split(" ")
    cmd = setup.php("memory_limit=-1", "open_basedir=" + work + ":" + sanitizers.HERE) + \
        [script, "run", name, str(offset), mode]
    try:
        r = subprocess.run(cmd, cwd=work, env=setup.env(zend_alloc=True), capture_output=True,
                           timeout=RUN_TIMEOUT)
        return r.returncode, r.stdout, r.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired as e:
        return None, e.stdout or b"", (e.stderr or b"").decode("utf-8", "replace")


def problem(status, out, err, expected):
    """None when the run passes, else what went wrong; and whether it ended
    with the fatal error."""
    text = out.decode("utf-8", "replace")
    report = sanitizers.first_report(setup, err)
    if report:
        return report[0], False
    leaks = sanitizers.our_leaks(setup, err)
    if leaks:
        return "LSan: leak from " + leaks[0][1].split(" in ", 1)[-1].replace(setup.sources, "src/"), False
    if status is None:
        return "no end within %d s" % RUN_TIMEOUT, False
    if status == 137 or status == -9 or "Hard memory limit" in text + err:
        return "killed by the hard memory limit (exit %s)" % status, False
    if status < 0:
        return "ended by signal %d" % -status, False
    # LeakSanitizer's status 1 stands in for PHP's own when it reported
    # blocks that are not the module's.
    leak_status = "ERROR: LeakSanitizer" in err and status == 1
    if FATAL in text:
        if status != 255 and not leak_status:
            return "the fatal error ended with status %d" % status, True
        if not text.endswith("shutdown\n"):
            return "the shutdown function did not run after the fatal error", True
        return None, True
    if status != 0 and not leak_status:
        return "ended with status %d: %s" % (status, (text + err).strip()[-300:]), False
    if out != expected:
        tail = text.strip().splitlines()[-3:] if text.strip() else ["(no output)"]
        return "output differs from the run without a limit: %s" % " | ".join(tail)[-300:], False
    return None, False


def sweep(case):
    """Returns a dict: failures [(what, offset, excerpt)], runs, fatal, need."""
    status, expected, err = run(case, -1)
    m = re.search(r"^usage (\d+) (\d+)$", err, re.M)
    bad, _ = problem(status, expected, err, expected)
    if bad or not m or not expected.endswith(b"shutdown\n"):
        return {"case": case, "failures": [("the run without a limit: %s" % (bad or "no usage line"), -1,
                                            "status %s\n%s\n%s" % (status, expected[-2000:], err[-6000:]))],
                "runs": 1, "fatal": 0, "need": 0}
    need = max(0, int(m.group(2)) - int(m.group(1)))
    step = max(MIN_STEP, -(-need // STEPS))
    offsets = list(range(0, need + step + 1, step))
    failures, fatal = [], 0
    for offset in offsets:
        if time.monotonic() - started > 20 * 60:
            failures.append(("the sweep's time was up", offset, ""))
            break
        status, out, err = run(case, offset)
        bad, ended_fatal = problem(status, out, err, expected)
        fatal += ended_fatal and not bad
        if bad:
            failures.append((bad, offset, "status %s\n%s\n%s" % (status, out[-2000:].decode("utf-8", "replace"),
                                                                 err[-6000:])))
    # With the free pages filled, a result of a few pages or more needs new
    # memory: a sweep that never ended with the fatal error did not reach
    # into the call's work.
    size = re.search(rb"^result string (\d+) ", expected, re.M)
    if case.endswith(" filled") and size and int(size.group(1)) >= 8192 and (need == 0 or not fatal) and not failures:
        failures.append(("no limit ended the call with the fatal error (need %d bytes)" % need, 0, ""))
    return {"case": case, "failures": failures, "runs": len(offsets), "fatal": fatal, "need": need}


def main():
    r = subprocess.run(setup.php("memory_limit=-1") + [script, "cases"], env=setup.env(zend_alloc=True),
                       capture_output=True, text=True, timeout=120)
    cases = ["%s %s" % (name, mode) for name in r.stdout.split() for mode in MODES]
    if r.returncode != 0 or not cases:
        raise SystemExit("sweep.php cases failed:\n" + r.stderr[-3000:])
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(sweep, cases))
    failed = 0
    for res in results:
        case, failures, runs = res["case"], res["failures"], res["runs"]
        if not failures:
            print("PASS sweep %s (%d limits over %d KB: %d fatal errors, %d results)"
                  % (case, runs, res["need"] // 1024, res["fatal"], runs - res["fatal"]))
            continue
        path = os.path.join(out_dir, "sweep-%s.txt" % re.sub(r"[/ ]", "-", case))
        with open(path, "w") as f:
            for bad, offset, excerpt in failures:
                f.write("== limit before+%d: %s\n%s\n\n" % (offset, bad, excerpt))
        kinds = {}
        for bad, offset, _ in failures:
            kinds.setdefault(bad, []).append(offset)
        summary = "; ".join("%s at %d of %d limits (first at before+%d KB)" % (bad, len(o), runs, o[0] // 1024)
                            for bad, o in kinds.items())
        print("FAIL sweep %s: %s (%s)" % (case, summary, path))
        failed += 1
    print("sweep: %d cases in %.0f s" % (len(results), time.monotonic() - started))
    return 1 if failed else 0


sys.exit(main())
