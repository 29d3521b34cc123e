#!/usr/bin/python3
"""The reading, listing and fetching page in headless Chromium: a folder
listed with each selector and with a pattern, folders entered and left, a
file read with a limit, a document fetched from the demo's own document
server, and paths outside the demo folder refused before any call."""
import os
import pathlib
import re
import socket
import sys

from selenium.common.exceptions import TimeoutException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from _chromium import BASE, check as record, click_and_wait, run_session, set_value

DEMO = pathlib.Path(__file__).resolve().parents[2] / "demo"
SAMPLE = DEMO / "sample"


def page(driver):
    driver.get(BASE + "/readfiles.php")


def submitted(driver, button, **fields):
    """Fills the fields, then sends the form of that button."""
    for name, value in fields.items():
        set_value(driver, name, value)
    click_and_wait(driver, driver.find_element(By.ID, button))


def listed(driver, **fields):
    page(driver)
    submitted(driver, "list-submit", **fields)
    return [row.get_attribute("data-name") for row in driver.find_elements(By.CSS_SELECTOR, "#entries tr.entry")]


def text_of(driver, element_id):
    found = driver.find_elements(By.ID, element_id)
    return found[0].text if found else "(no #%s)" % element_id


def on_disk(folder, kinds):
    """The names of the entries of a folder whose kind is in kinds, asked
    of the entry itself as the listing does."""
    names = []
    for entry in os.scandir(folder):
        kind = "l" if entry.is_symlink() else "d" if entry.is_dir() else "f" if entry.is_file() else ""
        if kind and kind in kinds:
            names.append(entry.name)
    return sorted(names)


def fetched_raw(address, line):
    """What the document server answers to one raw request line, read until
    it closes (bounded by a time-out)."""
    with socket.create_connection((address, 80), timeout=5) as conn:
        conn.sendall(line)
        data = b""
        while len(data) < 1 << 20:
            chunk = conn.recv(4096)
            if not chunk:
                break
            data += chunk
        return data


def session(driver, results):
    def check(name, condition, detail=""):
        record(results, name, condition, detail)

    driver.get(BASE + "/")
    links = [a.get_attribute("href") for a in driver.find_elements(By.CSS_SELECTOR, "#groups a")]
    check("the front page links the page", any(link.endswith("/readfiles.php") for link in links), links)
    driver.get(BASE + "/sizes.php")
    check("the sizes page links it", driver.find_elements(By.CSS_SELECTOR, 'a[href="readfiles.php"]'), "no link")
    # The pages' old names lead to them, a form sent there included.
    for old, new in (("directory.php", "readfiles.php"), ("files.php", "sizes.php")):
        driver.get(BASE + "/" + old + "?dir=sample")
        try:
            WebDriverWait(driver, 10, poll_frequency=0.05).until(
                lambda d: d.current_url.endswith("/" + new + "?dir=sample")
                and d.execute_script("return document.readyState === 'complete';"))
        except TimeoutException:
            pass
        check("the old name %s leads to %s" % (old, new),
              driver.current_url.endswith("/" + new + "?dir=sample"), driver.current_url)

    page(driver)
    check("the page says paths stay inside the demo folder",
          "a path that leads above it, or lies elsewhere, is refused" in text_of(driver, "confined"),
          text_of(driver, "confined"))

    # Each selector keeps the kinds it names, asked of the entry itself, so
    # links count as links; no selector keeps everything.
    for kind, kinds in (("f", "f"), ("d", "d"), ("l", "l"), ("fd", "fd"), ("fl", "fl"), ("dl", "dl"),
                        ("", "fdl")):
        got = listed(driver, dir="sample", kind=kind, pattern="")
        want = on_disk(SAMPLE, kinds)
        check("selector %r lists %s" % (kind, want), sorted(got) == want, got)
    call = driver.find_element(By.CSS_SELECTOR, "#list-result .line").text
    check("the listing call is shown", call == "filelist_lib('sample');", call)

    # The pattern: unanchored, case-sensitive, applied to folders too.
    for kind, pattern, want in (
        ("", r"\.txt$", ["hello.txt", "latest.txt"]),
        ("f", r"\.txt$", ["hello.txt"]),
        ("f", r"\.TXT$", ["README.TXT"]),
        ("dl", "^docs", ["docs", "docs-link"]),
        ("fd", "o", ["docs", "hello.txt"]),
        ("", "첨부", ["게시판 첨부.hwp"]),
    ):
        got = listed(driver, dir="sample", kind=kind, pattern=pattern)
        check("selector %r, pattern %r lists %s" % (kind, pattern, want), sorted(got) == sorted(want), got)
    listed(driver, dir="sample", kind="fl", pattern=r"\.txt$")
    got = text_of(driver, "list-result")
    check("the call with a selector and a pattern is shown",
          got.startswith("filelist_lib('sample', 'fl', '\\\\.txt$');\narray(2) {"), got)
    listed(driver, dir="sample", kind="", pattern="(")
    got = text_of(driver, "list-result")
    check("a pattern that does not compile: the warning and false",
          "Warning: filelist_lib(): Problem REGEX compile in PHP" in got and got.endswith("bool(false)"), got)

    # A shell wildcard is no regular expression: the page says what to write.
    listed(driver, dir="sample", kind="", pattern="*.txt")
    hint = text_of(driver, "pattern-hint")
    check("a wildcard pattern: the page says it takes a POSIX extended regular expression",
          "POSIX extended regular" in hint and "\\.txt$" in hint, hint)
    listed(driver, dir="sample", kind="", pattern=r"\.txt$")
    check("a pattern that compiles gives no hint", not driver.find_elements(By.ID, "pattern-hint"), "hint shown")
    labels = driver.find_element(By.ID, "list-form").text
    check("the pattern field says what it takes", "POSIX extended regular expression" in labels, labels)

    # Sizes and types of the files listed.
    listed(driver, dir="sample", kind="f", pattern="")
    for name in ("hello.txt", "data.bin", "게시판 첨부.hwp"):
        row = driver.find_elements(By.CSS_SELECTOR, 'tr.entry[data-name="%s"]' % name)
        size = row[0].find_element(By.CSS_SELECTOR, "td.size").text if row else ""
        kind = row[0].find_element(By.CSS_SELECTOR, "td.type").text if row else ""
        n = (SAMPLE / name).stat().st_size
        want = "%d Bytes" % n
        check("size of %s" % name, size == "human_fsize_lib(%d, 1);\nstring(%d) \"%s\"" % (n, len(want), want),
              size)
        ext = name.rsplit(".", 1)[1]
        check("type of %s" % name, kind.endswith('string(%d) "%s"' % (len(ext), ext)), kind)

    # Entering a folder and leaving it; a link to a folder is only listed.
    listed(driver, dir="sample", kind="", pattern="")
    rows = {row.get_attribute("data-name"): row.text for row in driver.find_elements(By.CSS_SELECTOR, "tr.entry")}
    check("a link is listed as a link, with no way in",
          rows.get("docs-link", "") == "docs-link link to docs" and "Enter" not in rows.get("docs-link", ""),
          rows.get("docs-link"))
    click_and_wait(driver, driver.find_element(By.CSS_SELECTOR, 'button.enter[data-value="sample/docs"]'))
    got = listed_here = [r.get_attribute("data-name") for r in driver.find_elements(By.CSS_SELECTOR, "tr.entry")]
    check("a folder entered", text_of(driver, "folder") == "sample/docs" and sorted(got) == ["guide.txt", "old"],
          (text_of(driver, "folder"), listed_here))
    click_and_wait(driver, driver.find_element(By.CSS_SELECTOR, "button.up"))
    click_and_wait(driver, driver.find_element(By.CSS_SELECTOR, "button.up"))
    got = [r.get_attribute("data-name") for r in driver.find_elements(By.CSS_SELECTOR, "tr.entry")]
    check("up to the demo folder itself, and no further",
          text_of(driver, "folder") == "." and "sample" in got and "directory.php" in got and
          not driver.find_elements(By.CSS_SELECTOR, "button.up"), (text_of(driver, "folder"), got))

    # A file shown from its row, then read with limits.
    listed(driver, dir="sample", kind="f", pattern="")
    click_and_wait(driver, driver.find_element(By.CSS_SELECTOR, 'button.show[data-value="sample/hello.txt"]'))
    hello = (SAMPLE / "hello.txt").read_bytes()
    got = text_of(driver, "show-result")
    check("a file's first 20 bytes, from its row",
          got == "getfile_lib('sample/hello.txt', 20);\nstring(20) \"%s\"" % hello[:20].decode(), got)
    whole = 'string(%d) "%s"' % (len(hello), hello.decode())
    for limit in ("0", "-1", str(len(hello)), "100000", ""):
        page(driver)
        submitted(driver, "show-submit", file="sample/hello.txt", limit=limit)
        got = text_of(driver, "show-result")
        check("limit %r reads the whole file" % limit, got.split("\n", 1)[1] == whole, got)
    # A limit the page cannot read as a whole number is refused, not trimmed
    # into one.
    for limit in ("2a", "1.5", "20 bytes", "0x10"):
        page(driver)
        submitted(driver, "show-submit", file="sample/hello.txt", limit=limit)
        got = text_of(driver, "show-refused")
        check("limit %r refused with a note" % limit,
              "is not a whole number" in got and not driver.find_elements(By.ID, "show-result"), got)
    page(driver)
    submitted(driver, "show-submit", file="sample/hello.txt", limit="14")
    got = text_of(driver, "show-result")
    # Cut in the middle of a character, the bytes are no UTF-8 text and
    # show as escapes.
    check("a limit that cuts a Hangul character",
          got.endswith('string(14) "%s"' % "".join("\\x%02X" % b for b in hello[:14])), got)
    page(driver)
    submitted(driver, "show-submit", file="sample/data.bin", limit="0")
    got = text_of(driver, "show-result")
    check("a file with NUL bytes is read whole", 'string(12) "BIN\\x00\\x01\\x02\\x03\\x00end' in got, got)

    # The fetch from the demo's own document server.
    page(driver)
    unavailable = driver.find_elements(By.ID, "fetch-unavailable")
    check("the document server runs beside the demo", not unavailable,
          unavailable[0].text if unavailable else "")
    if not unavailable:
        address = re.search(r"http://([0-9.]+)/", driver.find_element(By.CSS_SELECTOR, "#fetch-form label").text)
        address = address.group(1) if address else ""
        for doc, want in (("sample/hello.txt", hello), ("sample/data.bin", (SAMPLE / "data.bin").read_bytes()),
                          ("sample/게시판 첨부.hwp", (SAMPLE / "게시판 첨부.hwp").read_bytes())):
            page(driver)
            submitted(driver, "fetch-submit", doc=doc)
            got = text_of(driver, "fetch-result")
            shown = want.decode().replace("\0", "\\x00").replace("\1", "\\x01").replace("\2", "\\x02") \
                .replace("\3", "\\x03").rstrip("\n")
            check("fetched %s" % doc, got.startswith("readfile_lib('http://%s/" % address) and
                  'string(%d) "%s' % (len(want), shown) in got, got)
        check("the server answers the one-line request with the bytes alone",
              fetched_raw(address, b"GET http://%s/sample/hello.txt\r\n" % address.encode()) == hello, address)
        check("the server never leaves the demo folder",
              fetched_raw(address, b"GET http://%s/../README.md\r\n" % address.encode()).startswith(b"Not found")
              and fetched_raw(address, b"GET /sample/latest.txt\r\n").startswith(b"Not found"), address)

    # Paths outside the demo folder, or through a link, are refused before
    # any call.
    for field, button, refusal, path, reason in (
        ("dir", "list-submit", "list-refused", "..", "leads above the demo folder: refused"),
        ("dir", "list-submit", "list-refused", "sample/../..", "leads above the demo folder: refused"),
        ("dir", "list-submit", "list-refused", "/etc", "/etc is outside the demo folder: refused"),
        ("dir", "list-submit", "list-refused", str(DEMO.parent), "is outside the demo folder: refused"),
        ("dir", "list-submit", "list-refused", "sample/docs-link", "passes through the link docs-link"),
        ("dir", "list-submit", "list-refused", "sample/nothing", "the demo folder has no folder sample/nothing"),
        ("file", "show-submit", "show-refused", "../README.md", "leads above the demo folder: refused"),
        ("file", "show-submit", "show-refused", "/etc/passwd", "/etc/passwd is outside the demo folder: refused"),
        ("file", "show-submit", "show-refused", "sample/latest.txt", "passes through the link latest.txt"),
        ("file", "show-submit", "show-refused", "sample/docs-link/guide.txt", "passes through the link docs-link"),
        ("file", "show-submit", "show-refused", "sample/docs", "the demo folder has no file sample/docs"),
        ("doc", "fetch-submit", "fetch-refused", "../tools/serve-demo", "leads above the demo folder: refused"),
    ):
        if field == "doc" and unavailable:
            continue
        page(driver)
        submitted(driver, button, **{field: path})
        got = text_of(driver, refusal)
        result = {"list-refused": "list-result", "show-refused": "show-result", "fetch-refused": "fetch-result"}
        check("%s %r refused" % (field, path),
              reason in got and not driver.find_elements(By.ID, result[refusal]), got)


if __name__ == "__main__":
    sys.exit(run_session(session))
