#!/usr/bin/python3
"""The mail page in headless Chromium: a Korean message with attachment is
composed, shown and delivered to a test SMTP server (tools/demo-smtp, on a
loopback address of this test's own), which stores it byte for byte as the
page showed it; a recipient whose server is not there is reported by its
position."""
import email
import email.policy
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

from selenium.webdriver.common.by import By

from _chromium import BASE, check as record, click_and_wait, run_session, screenshot, set_value

ROOT = pathlib.Path(__file__).resolve().parents[2]
ADDRESS = "127.0.0.26"   # not the demo's own 127.0.0.25, which tools/demo may be serving
NOBODY = "127.0.0.27"    # nothing listens there


def session(driver, results, spool):
    def check(name, condition, detail=""):
        record(results, name, condition, detail)

    driver.get(BASE + "/mail.php")
    check("the page says where mail goes", "falls back to the domain itself" in driver.find_element(By.ID, "route").text,
          driver.find_element(By.ID, "route").text)
    driver.find_element(By.ID, "language-ko").click()
    set_value(driver, "sender", "상점 <shop@velmar-demo.test>")
    set_value(driver, "recipients", "김철수 <guest@%s>, 안내 <desk@%s>" % (ADDRESS, ADDRESS))
    set_value(driver, "subject", "주문 확인")
    set_value(driver, "html", "<html><body><p>주문해 주셔서 감사합니다.</p></body></html>")
    click_and_wait(driver, driver.find_element(By.ID, "send"), seconds=30)
    screenshot(driver, "mail-delivered")

    deliver = driver.find_element(By.ID, "deliver-call").text
    check("sockmail_lib returned 0", deliver.endswith("int(0)"), deliver[-200:])
    verdict = driver.find_element(By.ID, "verdict").text
    check("the verdict says so", verdict == "Every recipient took the message.", verdict)
    transcript = driver.find_element(By.ID, "transcript").text
    check("the dialogue is shown escaped, with both recipients",
          "RCPT TO:<guest@%s>" % ADDRESS in transcript and "RCPT TO:<desk@%s>" % ADDRESS in transcript
          and "250 stored as" in transcript, transcript[:600])

    stored = sorted(spool.glob("*.eml"))
    check("the server stored one copy per recipient", len(stored) == 2, [p.name for p in stored])
    # The page's <pre> shows the source; lines end in CR LF in the message.
    shown = driver.find_element(By.ID, "source").text
    size = int(driver.find_element(By.ID, "source-bytes").text)
    same = [p.read_bytes().replace(b"\r\n", b"\n").decode("ascii", "replace").strip() == shown.strip()
            and p.stat().st_size == size for p in stored]
    check("each stored copy is the source the page showed", stored and all(same), same)
    if stored:
        msg = email.message_from_bytes(stored[0].read_bytes(), policy=email.policy.default)
        check("the stored message reads back", str(msg["subject"]) == "주문 확인"
              and msg["from"].addresses[0].display_name == "상점"
              and [a.display_name for a in msg["to"].addresses] == ["김철수", "안내"]
              and [p.get_filename() for p in msg.walk() if p.get_filename()] == ["receipt.txt"],
              (str(msg["subject"]), str(msg["from"]), str(msg["to"])))

    # A recipient whose domain has no server: its position is reported,
    # and nothing more arrives.
    driver.get(BASE + "/mail.php")
    driver.find_element(By.ID, "language-en").click()
    set_value(driver, "sender", "Shop <shop@velmar-demo.test>")
    set_value(driver, "recipients", "nobody@%s, guest@%s" % (NOBODY, ADDRESS))
    set_value(driver, "subject", "Your order")
    set_value(driver, "html", "<p>Thanks</p>")
    driver.find_element(By.ID, "attach").click()  # off
    click_and_wait(driver, driver.find_element(By.ID, "send"), seconds=30)
    deliver = driver.find_element(By.ID, "deliver-call").text
    check("a failed first recipient gives 1", deliver.endswith("int(1)"), deliver[-200:])
    verdict = driver.find_element(By.ID, "verdict").text
    check("the verdict names its position", verdict.startswith("Recipient 1 of the list did not take it"), verdict)
    check("the later recipient was not tried", len(list(spool.glob("*.eml"))) == 2)


def main():
    spool = pathlib.Path(tempfile.mkdtemp(prefix="velmar-mail-demo-"))
    server = subprocess.Popen(["/usr/bin/python3", str(ROOT / "tools" / "demo-smtp"), ADDRESS, str(spool)],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        line = server.stdout.readline()
        if "listening" not in line:
            print("FAIL mail test server: " + line.strip() + " (port 25 needs root)")
            return 1
        return run_session(lambda driver, results: session(driver, results, spool))
    finally:
        server.terminate()
        server.wait(timeout=10)
        shutil.rmtree(spool, ignore_errors=True)


sys.exit(main())
