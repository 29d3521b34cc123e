#!/usr/bin/python3
"""composer.json describes the extension as PIE reads it: a php-ext package
named velmar whose configure options are options config.m4 really has, for
the PHP versions the version suite builds and tests it on, thread-safe or
not."""
import json, os, re, subprocess, sys

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
failed = 0
def check(name, ok, detail=""):
    global failed
    print(("PASS " if ok else "FAIL ") + name + ("" if ok else ": " + detail))
    failed += not ok

with open(os.path.join(root, "composer.json")) as f:
    meta = json.load(f)
with open(os.path.join(root, "config.m4")) as f:
    m4 = f.read()
ext = meta.get("php-ext", {})
check("type php-ext", meta.get("type") == "php-ext", repr(meta.get("type")))
check("extension-name velmar", ext.get("extension-name") == "velmar", repr(ext.get("extension-name")))
# The options config.m4 declares: PHP_ARG_ENABLE([x]) gives --enable-x, PHP_ARG_WITH([x]) --with-x.
declared = {"enable-" + n for n in re.findall(r"PHP_ARG_ENABLE\(\[?(\w+)", m4)} | \
           {"with-" + n for n in re.findall(r"PHP_ARG_WITH\(\[?(\w+)", m4)}
options = [o.get("name") for o in ext.get("configure-options", [])]
check("configure options exist in config.m4", options and set(options) <= declared,
      "composer.json %s, config.m4 %s" % (options, sorted(declared)))
for key in ("support-zts", "support-nts"):
    check(key + " is said", isinstance(ext.get(key), bool), repr(ext.get(key)))
# Debian's PHP packages, which the version suite tests on, are all NTS.
check("support-nts true", ext.get("support-nts") is True, repr(ext.get("support-nts")))


def parse_constraint(text):
    """A conjunction of ">=X.Y" / "<X.Y" bounds (space or comma separated),
    the form this package uses; anything else is reported, not guessed at."""
    low = high = None
    for part in re.split(r"[\s,]+", text.strip()):
        m = re.fullmatch(r"(>=|<)(\d+)\.(\d+)(?:\.0)?", part)
        if not m:
            raise ValueError("unsupported part %r" % part)
        v = (int(m.group(2)), int(m.group(3)))
        if m.group(1) == ">=":
            low = v if low is None else max(low, v)
        else:
            high = v if high is None else min(high, v)
    if low is None or high is None:
        raise ValueError("needs both a lower (>=) and an upper (<) bound")
    return low, high


listed = subprocess.run(["bash", os.path.join(root, "tests", "versions", "run"), "--list"],
                        capture_output=True, text=True)
tested = sorted({tuple(int(x) for x in line.split()[0].split("."))
                 for line in listed.stdout.splitlines() if re.match(r"\d+\.\d+ ", line)})
check("the version suite lists its versions", listed.returncode == 0 and len(tested) > 0,
      "tests/versions/run --list: status %d, %r" % (listed.returncode, listed.stdout[:200]))
constraint = meta.get("require", {}).get("php", "")
try:
    low, high = parse_constraint(constraint)
    ok = True
except ValueError as e:
    check("require.php is a range of versions", False, "%r: %s" % (constraint, e))
    ok = False
if ok and tested:
    name = lambda v: "%d.%d" % v
    outside = [name(v) for v in tested if not (low <= v < high)]
    check("require.php admits every tested version", not outside,
          "%r leaves out %s" % (constraint, outside))
    # The range ends with the newest tested minor version and starts with the
    # oldest: a user of a version nobody built on is told so by PIE.
    newest_next = (tested[-1][0], tested[-1][1] + 1)
    check("require.php ends after the newest tested version", high == newest_next,
          "%r ends before %s; the newest tested is %s" % (constraint, name(high), name(tested[-1])))
    check("require.php starts at the oldest tested version", low == tested[0],
          "%r starts at %s; the oldest tested is %s" % (constraint, name(low), name(tested[0])))
sys.exit(1 if failed else 0)
