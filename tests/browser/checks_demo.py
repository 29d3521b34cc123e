#!/usr/bin/python3
"""The input checks page in headless Chromium: a text is checked as typed
(UTF-8) and in EUC-KR, and a refusal says why."""
import sys

from selenium.webdriver.common.by import By

from _chromium import BASE, check as record, click_and_wait, run_session, set_value


def checked(driver, text):
    driver.get(BASE + "/checks.php")
    set_value(driver, "text", text)
    click_and_wait(driver, driver.find_element(By.ID, "check"))


def cell(driver, form, function):
    """The text of the table cell of one check: the call, the var_dump and
    the verdict."""
    found = driver.find_elements(By.XPATH, '//div[@id="%s-%s"]/..' % (form, function))
    return found[0].text if found else "(no cell %s-%s)" % (form, function)


def session(driver, results):
    def check(name, condition, detail=""):
        record(results, name, condition, detail)

    # The platform sentence says what the call below it returns.
    driver.get(BASE + "/checks.php")
    platform = driver.find_element(By.ID, "platform").find_element(By.XPATH, "following-sibling::p").text
    dump = driver.find_element(By.CSS_SELECTOR, "#is-windows .dump").text
    answer = dump.rsplit("int(", 1)[-1].rstrip(")")
    check("the is_windows_lib sentence matches its result",
          platform.rstrip(".").endswith("so it answers " + answer) and "always answers" not in platform,
          (platform, dump))
    # A backslash the page names is drawn in code, not in the Korean prose
    # font that draws U+005C as the won sign.
    checked(driver, "a\\b@example.com")
    names = driver.execute_script("return [...document.querySelectorAll('.why code')].map(c => c.textContent);")
    check("a refused backslash is named in code", '"\\"' in names, names)

    # UTF-8 Korean is refused by design, with the byte to blame; the same
    # address in EUC-KR passes.
    checked(driver, "홍길동@example.com")
    utf8 = cell(driver, "utf8", "is_email_lib")
    check("UTF-8 Korean address refused, and why",
          "is_email_lib('홍길동@example.com');" in utf8 and 'string(0) ""' in utf8 and
          "refused: the byte 0x99 at position 1, before the \"@\"" in utf8 and
          "UTF-8 Korean is refused by design" in utf8, utf8)
    euc = cell(driver, "euc", "is_email_lib")
    check("the EUC-KR form passes",
          'is_email_lib("\\xC8\\xAB\\xB1\\xE6\\xB5\\xBF@example.com");' in euc and
          'string(18) "\\xC8\\xAB\\xB1\\xE6\\xB5\\xBF@example.com"' in euc and euc.endswith("passes"), euc)
    conversion = driver.find_element(By.CSS_SELECTOR, "#euc-call .line").text
    check("the conversion to EUC-KR is shown", conversion == "utf8decode_lib('홍길동@example.com', 'EUC-KR');",
          conversion)

    # Reasons of the other rules.
    for name, text, form, function, reason in (
        ("scheme", "mms://media.example.com/clip", "utf8", "is_url_lib",
         'its scheme "mms" is none of http, https, ftp, telnet and news'),
        ("no dot", "http://localhost/", "utf8", "is_url_lib", "the host name has no dot"),
        ("two dots", "../etc/passwd", "utf8", "check_filename_lib", "two dots in a row at position 0"),
        ("a slash", "a/b", "utf8", "check_filename_lib", '"/" (0x2F) at position 1, in a file name'),
        ("extension syllable as a reference", "똠", "euc", "check_uristr_lib", '"&" (0x26) at position 0'),
    ):
        checked(driver, text)
        got = cell(driver, form, function)
        check("reason: " + name, "refused: " + reason in got, got)

    checked(driver, "게시판_목록")
    check("a Korean name in EUC-KR is a good URI string",
          cell(driver, "euc", "check_uristr_lib").endswith("int(0)\npasses"), cell(driver, "euc", "check_uristr_lib"))

    # The table check by POST.
    driver.get(BASE + "/checks.php")
    set_value(driver, "table", "<TABLE><TR><TD>a</TR></TABLE>")
    click_and_wait(driver, driver.find_element(By.ID, "check-table"))
    got = driver.find_element(By.ID, "table-call").text, driver.find_element(By.ID, "table-result").text
    check("table check call and meaning",
          got == ("check_htmltable_lib('<TABLE><TR><TD>a</TR></TABLE>');\nint(1)", "1: a tag without its partner"),
          repr(got))


sys.exit(run_session(session))
