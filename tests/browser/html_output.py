#!/usr/bin/python3
"""Alert, notice and redirect output in headless Chromium, against the demo
site at $VELMAR_DEMO_URL. Prints PASS/FAIL lines; exits non-zero on failure."""
import sys
import time
import urllib.parse

from selenium.common.exceptions import TimeoutException
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

from _chromium import BASE, check, run_session

TRICKY = "It's #1\nsee </script> here"


def wait(driver, seconds=10):
    return WebDriverWait(driver, seconds, poll_frequency=0.1)


def take_alert(driver):
    alert = wait(driver).until(EC.alert_is_present())
    text = alert.text
    alert.accept()
    return text


def no_alert_within(driver, seconds):
    try:
        WebDriverWait(driver, seconds, poll_frequency=0.1).until(EC.alert_is_present())
        driver.switch_to.alert.accept()
        return False
    except TimeoutException:
        return True


def path_of(url):
    return urllib.parse.urlsplit(url).path


def session(driver, results):
    # perror_lib with the alert flag: the box shows the message exactly,
    # then history.back() returns to the page that linked here.
    driver.get(BASE + "/output.php")
    driver.find_element(By.ID, "perror-back").click()
    text = take_alert(driver)
    check(results, "perror_alert_shows_message_exactly", text == TRICKY, repr(text))
    try:
        wait(driver).until(lambda d: path_of(d.current_url) == "/output.php")
        back = True
    except TimeoutException:
        back = False
    check(results, "perror_history_back_goes_back", back, driver.current_url)

    # Visitor text in a notice cannot end the string and run as script.
    for name, message in (
        ("quote_escape_attack", "\\');alert(document.cookie);//"),
        ("backslashes_before_hash_and_end", "dir C:\\#1\\"),
        ("end_tag_and_comment", "<!--<script>a</script>-->\nb"),
    ):
        driver.get(BASE + "/output_pnotice.php?" + urllib.parse.urlencode({"msg": message}))
        text = take_alert(driver)
        check(results, "pnotice_alert_exact_" + name, text == message, repr(text))
        check(results, "pnotice_runs_no_other_script_" + name, no_alert_within(driver, 1.0))
        shown = driver.find_element(By.ID, "message").text
        check(results, "pnotice_page_goes_on_" + name, shown == message.replace("\r", ""), repr(shown))

    # The alert, then an immediate redirect.
    driver.get(BASE + "/output.php")
    driver.find_element(By.ID, "perror-redirect").click()
    text = take_alert(driver)
    check(results, "perror_alert_before_redirect", text == TRICKY, repr(text))
    try:
        wait(driver).until(EC.text_to_be_present_in_element((By.ID, "from"), "perror"))
        landed = True
    except TimeoutException:
        landed = False
    check(results, "perror_alert_then_redirect_lands", landed, driver.current_url)

    # Plain text, then the redirect after the delay (perror_lib and
    # movepage_lib).
    for name, page, marker in (
        ("perror_plain", "/output_perror.php?show=plain&delay=2", "perror"),
        ("movepage", "/output_movepage.php?delay=2", "movepage"),
    ):
        started = time.monotonic()
        driver.get(BASE + page)
        body = driver.find_element(By.TAG_NAME, "body").text
        if name == "perror_plain":
            # plain text mode writes the message as the page's own HTML
            check(results, name + "_shows_message", "It's #1 see here" in body, body)
        check(results, name + "_script_ended", not driver.find_elements(By.ID, "after"), body)
        try:
            wait(driver, 15).until(EC.text_to_be_present_in_element((By.ID, "from"), marker))
            landed = time.monotonic() - started
        except TimeoutException:
            landed = None
        check(results, name + "_redirect_lands_after_delay", landed is not None and landed >= 1.5,
              "landed after %s s at %s" % (landed, driver.current_url))


def main():
    return run_session(session, page_load_timeout=20)


if __name__ == "__main__":
    sys.exit(main())
