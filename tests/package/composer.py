#!/usr/bin/python3
"""composer.json describes the extension as PIE reads it: a php-ext package
named velmar whose configure options are options config.m4 really has."""
import json, os, re, sys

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
sys.exit(1 if failed else 0)
