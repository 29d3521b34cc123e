#!/usr/bin/python3
"""The mail page in headless Chromium: a Korean message with attachment is
composed, shown and delivered to a test SMTP server (tools/demo-smtp, on the
demo's own exchanger address), which stores it byte for byte as the page
showed it; recipients anywhere else are refused before anything is sent; a
call that ends the script shows as the call and a sentence; a server that
is not there is reported with the reason."""
import email
import email.policy
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from selenium.webdriver.common.by import By

from _chromium import BASE, check as record, click_and_wait, run_session, screenshot, set_value

ROOT = pathlib.Path(__file__).resolve().parents[2]
# The page delivers to this address alone; a running tools/demo holds its
# port, and then the test cannot run its own server there.
ADDRESS = "127.0.0.25"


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

    # Recipients anywhere but the demo's exchanger are refused, hidden ones
    # too, and nothing is composed or sent.
    for recipients in ("nobody@127.0.0.27", "guest@%s, someone@example.com" % ADDRESS,
                       "guest@%s <someone@example.com>" % ADDRESS, "someone@example.com@%s" % ADDRESS,
                       "\"guest@%s\" <someone@example.com>" % ADDRESS, ""):
        driver.get(BASE + "/mail.php")
        driver.find_element(By.ID, "language-en").click()
        set_value(driver, "recipients", recipients)
        click_and_wait(driver, driver.find_element(By.ID, "send"), seconds=30)
        refused = driver.find_elements(By.ID, "refused")
        check("recipients %r refused with a note" % recipients,
              refused and "Nothing was composed or delivered" in refused[0].text
              and not driver.find_elements(By.ID, "compose-call") and not driver.find_elements(By.ID, "deliver-call"),
              refused[0].text if refused else driver.find_element(By.TAG_NAME, "body").text[-300:])
    check("refused recipients reached no server", len(list(spool.glob("*.eml"))) == 2)

    # A sender that is no address ends the script in mailsource_lib: the
    # result area shows the call and why, not PHP's message with a path.
    driver.get(BASE + "/mail.php")
    driver.find_element(By.ID, "language-en").click()
    set_value(driver, "sender", "shop")
    click_and_wait(driver, driver.find_element(By.ID, "send"), seconds=30)
    body = driver.find_element(By.TAG_NAME, "body").text
    ended = driver.find_elements(By.ID, "ended")
    check("a call that ends the script shows as the call and a sentence",
          ended and ended[0].text.startswith("mailsource_lib('en', 'shop',")
          and "ended the script with a fatal error: shop is invalid email address form." in ended[0].text, body[-400:])
    check("no raw fatal error or server path", "Fatal error" not in body and "common.php" not in body
          and str(ROOT) not in driver.page_source, body[-400:])
    check("the page still ends with a way back", driver.find_elements(By.ID, "back-end"), "no link")


def failed_delivery(driver, results):
    """With no server listening, the delivery fails and says why."""
    driver.get(BASE + "/mail.php")
    driver.find_element(By.ID, "language-en").click()
    driver.find_element(By.ID, "attach").click()  # off
    click_and_wait(driver, driver.find_element(By.ID, "send"), seconds=60)
    deliver = driver.find_element(By.ID, "deliver-call").text
    record(results, "a failed first recipient gives 1", deliver.endswith("int(1)"), deliver[-200:])
    verdict = driver.find_element(By.ID, "verdict").text
    record(results, "the verdict names its position",
           verdict.startswith("Recipient 1 of the list did not take it"), verdict)
    reason = driver.find_elements(By.ID, "reason")
    record(results, "the failure shows its reason", reason and len(reason[0].text) > len("Why: "),
           reason[0].text if reason else "no reason")


def main():
    try:
        socket.create_connection((ADDRESS, 25), timeout=1).close()
        print("SKIP mail page: %s port 25 is taken (tools/demo running?); the test needs it for its own server"
              % ADDRESS)
        return 0
    except OSError:
        pass
    spool = pathlib.Path(tempfile.mkdtemp(prefix="velmar-mail-demo-"))
    server = subprocess.Popen(["/usr/bin/python3", str(ROOT / "tools" / "demo-smtp"), ADDRESS, str(spool)],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        line = server.stdout.readline()
        if "listening" not in line:
            print("FAIL mail test server: " + line.strip() + " (port 25 needs root)")
            return 1
        status = run_session(lambda driver, results: session(driver, results, spool))
    finally:
        server.terminate()
        server.wait(timeout=10)
        shutil.rmtree(spool, ignore_errors=True)
    return run_session(failed_delivery) or status


sys.exit(main())
