#!/usr/bin/python3
"""Every other browser test again, against the demo site served with the
Composer polyfill in place of the module: PHP's built-in server with the
same settings as tools/serve-demo, the module not loaded, and
tests/polyfill/prepend.php prepended to every page. Each check line is
named "polyfill: TEST CHECK", so that both passes show in one run.

The site listens on the port after the one of $VELMAR_DEMO_URL (8082 without
it), or on $VELMAR_POLYFILL_DEMO_PORT. As root, a document server of its own
(tools/serve-documents) answers the fetch form on port 80 of 127.80.X.Y, X.Y
the two bytes of that port, as tools/serve-demo arranges for its site."""
import concurrent.futures
import os
import pathlib
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

# Checks that cannot pass on the polyfill for a difference polyfill/README.md
# documents, by test and the start of the check's name. Each is shown as
# skipped with its difference while it fails, and fails once it passes, so
# that it leaves the list when the difference does. (The demo's pages take
# a call's warnings with a handler for E_USER_WARNING and E_USER_NOTICE as
# well, as a site that may run on the polyfill does, so none is listed now.)
DIFFERENCES = {}

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
TEST_SECONDS = 600
START_SECONDS = 20
# Browsers at once: a test spends much of its time waiting on its page, so
# two share a core well.
JOBS = max(1, min(4, 2 * len(os.sched_getaffinity(0))))
# Tests that run alone, after the others: mail_demo holds the demo's mail
# exchanger (127.0.0.25:25), to which other tests' pages send mail too,
# which must find nobody there.
ALONE = ("mail_demo",)


def port_of_site():
    if os.environ.get("VELMAR_POLYFILL_DEMO_PORT"):
        return int(os.environ["VELMAR_POLYFILL_DEMO_PORT"])
    base = os.environ.get("VELMAR_DEMO_URL")
    return (urllib.parse.urlsplit(base).port or 80) + 1 if base else 8082


def free(address, port):
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind((address, port))
        except OSError:
            return False
    return True


def answers(url):
    try:
        with urllib.request.urlopen(url, timeout=2) as response:
            return response.status == 200
    except (urllib.error.URLError, OSError):
        return False


def wait_until(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return False


def difference_of(test, check):
    """The listed check a check line is of and its documented difference,
    or (None, None)."""
    for (listed_test, listed), why in DIFFERENCES.items():
        if test == listed_test and (check == listed or check.startswith(listed + ":")):
            return listed, why
    return None, None


def named(test, line):
    """A test's output line as this pass shows it, and whether it is a
    failure of the polyfill."""
    for word in ("PASS ", "FAIL ", "SKIP "):
        if line.startswith(word):
            rest = line[len(word):]
            listed, why = difference_of(test, rest)
            if why is not None and word == "FAIL ":
                return (f"SKIP polyfill: {test} {listed}: {why} (polyfill/README.md); "
                        f"fails with: {rest[len(listed) + 2:]}", False)
            if why is not None and word == "PASS ":
                return (f"FAIL polyfill: {test} {rest}: passes now, so the difference \"{why}\" "
                        "no longer holds: strike it off tests/browser/polyfill.py", True)
            return f"{word}polyfill: {test} {rest}", word == "FAIL "
    return line, False


def stop(server, how):
    """Signals a server and, when it was started leading a process group of
    its own, the whole group (its leader may be gone already)."""
    try:
        if getattr(server, "group", False):
            os.killpg(server.pid, how)
        elif server.poll() is None:
            server.send_signal(how)
    except ProcessLookupError:
        pass


def setup_failed(why):
    print("FAIL polyfill: setup: " + why, flush=True)
    return 1


def main():
    port = port_of_site()
    prepend = ROOT / "tests/polyfill/prepend.php"
    if not prepend.is_file():
        return setup_failed("no " + str(prepend))
    if not free("127.0.0.1", port):
        return setup_failed(f"port {port} is taken (VELMAR_POLYFILL_DEMO_PORT names another)")
    # The settings of tools/serve-demo's site, the polyfill in the module's place.
    php = ["php", "-d", "auto_prepend_file=" + str(prepend), "-d", "display_errors=1", "-d", "html_errors=1"]
    # The pages would test the module, not the polyfill, where a php.ini
    # loads it; and what the pages call must be the polyfill's functions.
    probe = subprocess.run(php + ["-r", "require $argv[1]; exit(extension_loaded('velmar') ? 1 : "
                                  "((new ReflectionFunction('autolink_lib'))->isUserDefined() ? 0 : 2));",
                                  str(prepend)], capture_output=True, text=True, timeout=60)
    if probe.returncode != 0:
        return setup_failed("this PHP's functions would not be the polyfill's: "
                            + (probe.stdout + probe.stderr).strip()[:300])

    servers = []
    data = tempfile.mkdtemp(prefix="velmar-demo-polyfill-")
    env = dict(os.environ, VELMAR_DEMO_DATA=data)
    env.pop("VELMAR_DEMO_DOCUMENTS", None)
    logs = pathlib.Path(os.environ.get("VELMAR_OUT", ROOT / "out"))
    logs.mkdir(parents=True, exist_ok=True)
    log = open(logs / "demo-server-polyfill.log", "wb")
    try:
        documents = f"127.80.{port // 256 % 256}.{port % 256}"
        if os.geteuid() == 0:
            server = subprocess.Popen([str(ROOT / "tools/serve-documents"), documents, str(ROOT / "demo")],
                                      stdout=log, stderr=subprocess.STDOUT)
            servers.append(server)
            if wait_until(lambda: server.poll() is None and not free(documents, 80), 5):
                env["VELMAR_DEMO_DOCUMENTS"] = "http://" + documents
        # One worker per browser, so that no page waits for another test's.
        # In a process group of its own: the workers outlive a signal to
        # their parent alone.
        site = subprocess.Popen(php + ["-S", f"127.0.0.1:{port}", "-t", str(ROOT / "demo")],
                                env=dict(env, PHP_CLI_SERVER_WORKERS=str(JOBS)),
                                stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        site.group = True
        servers.append(site)
        url = f"http://127.0.0.1:{port}"
        if not wait_until(lambda: answers(url + "/"), START_SECONDS):
            return setup_failed(f"the demo site did not answer at {url} within {START_SECONDS} s")

        def run(test):
            try:
                done = subprocess.run([sys.executable, str(test)], env=dict(env, VELMAR_DEMO_URL=url),
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                      timeout=TEST_SECONDS)
                return done.stdout, done.returncode
            except subprocess.TimeoutExpired as expired:
                output = expired.stdout or ""
                return (output.decode(errors="replace") if isinstance(output, bytes) else output), None

        status = 0
        tests = sorted(t for t in HERE.glob("*.py") if not t.name.startswith("_") and t.name != "polyfill.py")
        # The tests run side by side, each with a browser of its own; each
        # one's lines are shown together, in the order of the names.
        together = [t for t in tests if t.stem not in ALONE]
        with concurrent.futures.ThreadPoolExecutor(max_workers=JOBS) as pool:
            outcomes = dict(zip(together, pool.map(run, together)))
        for test in tests:
            if test not in outcomes:
                outcomes[test] = run(test)
        for test in tests:
            output, code = outcomes[test]
            name = test.stem
            failures = 0
            for line in output.splitlines():
                line, failed = named(name, line)
                failures += failed
                print(line, flush=True)
            if failures:
                status = 1
            elif code != 0 and "\nFAIL " not in "\n" + output:
                # Ended without a check line that says why (a time-out, a
                # session that broke off before its first check).
                status = 1
                why = f"timed out after {TEST_SECONDS} s" if code is None else f"exited with status {code}"
                print(f"FAIL polyfill: {name}: {why}", flush=True)
        return status
    finally:
        for server in reversed(servers):
            stop(server, signal.SIGTERM)
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                stop(server, signal.SIGKILL)
                server.wait()
            # The site's workers, once their parent is gone.
            stop(server, signal.SIGKILL)
        log.close()
        subprocess.run(["rm", "-rf", data])


if __name__ == "__main__":
    sys.exit(main())
