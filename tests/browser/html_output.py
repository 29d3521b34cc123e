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

from _chromium import BASE, check, click_and_wait, run_session, set_value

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


def leads_back(driver):
    """Follows the result page's link back; True when it lands on the
    output functions' page."""
    links = driver.find_elements(By.ID, "back")
    if not links or path_of(links[0].get_attribute("href")) != "/output.php":
        return False
    links[0].click()
    try:
        wait(driver).until(lambda d: path_of(d.current_url) == "/output.php" and d.find_elements(By.ID, "own-form"))
        return True
    except TimeoutException:
        return False


def own_message(driver, message, button, flag="1"):
    """Sends a message from the form of the output page (by POST)."""
    driver.get(BASE + "/output.php")
    set_value(driver, "msg", message)
    driver.find_element(By.ID, "flag-" + flag).click()
    driver.find_element(By.ID, button).click()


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

    # A backslash that begins no escape shows in the box as typed, and the
    # script still runs; the escapes around it keep their meaning.
    for name, message, shown in (
        ("bad_hex_escape", "\\x4 and \\xZZ", "\\x4 and \\xZZ"),
        ("bad_unicode_escapes", "\\u12 \\u{110000} \\u{41", "\\u12 \\u{110000} \\u{41"),
        ("good_unicode_escapes", "\\u{1F600} \\uAC00 \\x41", "\U0001F600 \uAC00 A"),
        ("won_amounts_and_octal", "\\5000 \\01 \\8", "\\5000 \\01 \\8"),
        ("line_separators", "a\u2028b\u2029c", "a\u2028b\u2029c"),
    ):
        driver.get(BASE + "/output_pnotice.php?" + urllib.parse.urlencode({"msg": message}))
        try:
            text = take_alert(driver)
        except TimeoutException:
            text = None
        check(results, "pnotice_alert_runs_" + name, text == shown, repr(text))

    # A Windows path: \t and \n are escapes, "\x" is not one; the alert
    # appears and perror_lib's history.back() still runs.
    own_message(driver, "C:\\temp\\new\\x", "own-perror")
    try:
        text = take_alert(driver)
    except TimeoutException:
        text = None
    check(results, "perror_alert_runs_windows_path", text == "C:\temp\new\\x", repr(text))
    try:
        wait(driver).until(lambda d: path_of(d.current_url) == "/output.php" and d.find_elements(By.ID, "own-form"))
        back = True
    except TimeoutException:
        back = False
    check(results, "perror_windows_path_goes_back", back, driver.current_url)

    # The result pages say what the alert's text is, show the call and what
    # the function printed, and lead back.
    driver.get(BASE + "/output_pnotice.php")
    take_alert(driver)
    note = driver.find_element(By.ID, "js-note").text
    check(results, "alert_page_says_message_is_javascript_string_text",
          "JavaScript string text" in note and "backslash" in note, note)
    line = driver.find_element(By.CSS_SELECTOR, "#call .line").text
    check(results, "pnotice_page_shows_call", line == "pnotice_lib('It\\'s #1\nsee </script> here', 1);", repr(line))
    printed = driver.find_element(By.ID, "printed").text
    check(results, "pnotice_page_shows_what_was_printed",
          printed.startswith("<SCRIPT>\nalert('It\\'s \\#1\\nsee <\\/script> here')\n</SCRIPT>"), repr(printed))
    check(results, "pnotice_page_dumps_null", driver.find_element(By.CSS_SELECTOR, "#result .dump").text == "NULL")
    check(results, "pnotice_page_leads_back", leads_back(driver), driver.current_url)

    # A typed backslash and n is a JavaScript escape: a line break in the box.
    own_message(driver, "two\\nlines", "own-pnotice")
    text = take_alert(driver)
    check(results, "typed_backslash_n_breaks_the_line", text == "two\nlines", repr(text))
    # Without the alert flag perror_lib writes the message as HTML: the page
    # escapes a typed one; the script ends, and the page still leads back.
    own_message(driver, "<b>bold</b> & more", "own-perror", flag="0")
    wait(driver).until(EC.presence_of_element_located((By.ID, "printed")))
    body = driver.find_element(By.TAG_NAME, "body").text
    check(results, "perror_plain_typed_message_escaped",
          "<b>bold</b> & more" in body and not driver.find_elements(By.CSS_SELECTOR, "body > b"), body)
    check(results, "perror_page_script_ended", not driver.find_elements(By.ID, "after"))
    printed = driver.find_element(By.ID, "printed").text
    check(results, "perror_page_shows_what_was_printed",
          printed.startswith("&lt;b&gt;bold&lt;/b&gt; &amp; more"), repr(printed))
    check(results, "perror_page_leads_back", leads_back(driver), driver.current_url)
    driver.get(BASE + "/output_movepage.php?delay=30")
    printed = driver.find_element(By.ID, "printed").text
    check(results, "movepage_page_shows_what_was_printed",
          printed.startswith('<META http-equiv="refresh" content="30;URL=output_target.php?from=movepage">'),
          repr(printed))
    check(results, "movepage_page_leads_back", leads_back(driver), driver.current_url)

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
