#!/usr/bin/env python3
# Writes bench/text_real.txt, the real Korean text of bench/text: lines of
# the Korean message catalogs of this machine's programs (gettext .mo files),
# each 20-200 bytes in UTF-8, holding Hangul and nothing CP949 cannot write,
# 3000 of them drawn with a fixed seed. The file is committed, so the bench
# reads the same text on every machine; this is how it was made.
import gettext
import glob
import os
import random
import re

lines = set()
for path in sorted(glob.glob("/usr/share/locale/ko/LC_MESSAGES/*.mo")):
    try:
        with open(path, "rb") as f:
            catalog = gettext.GNUTranslations(f)._catalog
    except Exception:
        continue
    for text in catalog.values():
        if not isinstance(text, str):
            continue
        for line in text.split("\n"):
            line = line.strip()
            if not 20 <= len(line.encode("utf-8")) <= 200 or not re.search("[\uac00-\ud7a3]", line):
                continue
            if "\t" in line or "\r" in line:
                continue
            try:
                line.encode("cp949")
            except UnicodeEncodeError:
                continue
            lines.add(line)
random.seed(20270102)
chosen = random.sample(sorted(lines), min(3000, len(lines)))
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "text_real.txt"), "w", encoding="utf-8") as f:
    f.write("\n".join(chosen) + "\n")
