#!/usr/bin/python3
"""The charset demo page in headless Chromium: the form converts typed text
and hex bytes with each function and shows the call, the result and its
bytes, also for a text of hundreds of kilobytes."""
import sys

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

from _chromium import BASE, check as record, check_text, click_and_wait, run_session, set_value


def convert(driver, function, text, input_as="text", charset="EUC-KR", mode="0", start="\\u", end=""):
    driver.get(BASE + "/charset.php")
    Select(driver.find_element(By.ID, "function")).select_by_value(function)
    for field, value in (("text", text), ("charset", charset), ("start", start), ("end", end)):
        set_value(driver, field, value)
    driver.find_element(By.CSS_SELECTOR, "input[name=input_as][value=%s]" % input_as).click()
    Select(driver.find_element(By.ID, "mode")).select_by_value(mode)
    click_and_wait(driver, driver.find_element(By.ID, "convert"))


def text_of(driver, selector):
    found = driver.find_elements(By.CSS_SELECTOR, selector)
    return found[0].text if found else "(no %s)" % selector


def session(driver, results):
    def check(name, element_id, expected):
        check_text(results, driver, name, element_id, expected)

    def check_call(name, line, dump):
        got = (text_of(driver, "#call .line"), text_of(driver, "#call .dump"))
        check_that(name, got == (line, dump), "got %r, expected %r" % (got, (line, dump)))

    def check_that(name, condition, detail=""):
        record(results, name, condition, detail)

    # The call as PHP source and the result as var_dump shows it; bytes
    # that are not UTF-8 show as escapes.
    convert(driver, "utf8decode_lib", "가똠A", charset="EUC-KR")
    check_call("call and var_dump of a CP949 result", "utf8decode_lib('가똠A', 'EUC-KR');",
               'string(11) "\\xB0\\xA1&#46624;A"')
    convert(driver, "ncrencode_lib", "가", mode="1")
    check_call("an argument of CP949 bytes is written as escapes", "ncrencode_lib(\"\\xB0\\xA1\", 1);",
               'string(2) "\\xB0\\xA1"')

    # A text of more than 100 KB goes through the form (a query string of
    # that size would be dropped) and its long values are shortened.
    long_text = "가나다라 " * 30000  # 390,000 bytes of UTF-8
    convert(driver, "utf8decode_lib", long_text, charset="EUC-KR")
    line, dump = text_of(driver, "#call .line"), text_of(driver, "#call .dump")
    check_that("long text through the form: the call names its length",
               line.startswith("utf8decode_lib('가나다라 가나다라") and "(390,000 bytes in all)" in line
               and line.endswith("', 'EUC-KR');") and len(line) < 3000, line[-200:])
    check_that("long text through the form: the var_dump counts the whole result",
               dump.startswith('string(270000) "\\xB0\\xA1') and "(270,000 bytes in all)" in dump, dump[-200:])
    hexdump = text_of(driver, "#result-hex")
    check_that("long result: the hex dump is shortened with its byte count",
               hexdump.startswith("b0 a1 b3 aa") and hexdump.endswith("(270,000 bytes in all)") and len(hexdump) < 400,
               hexdump[-100:])

    convert(driver, "utf8encode_lib", "b0 a1 81 41", input_as="hex", charset="cp949")
    check("utf8encode_lib hex input", "result-hex", "ea b0 80 ea b0 82")
    check("utf8encode_lib shows the text", "result", "가갂")
    # Hex the page cannot use is refused whole, never trimmed to the part
    # that could be read.
    for typed, why in (("b0 a1 zz", '"z", which is no hex digit'), ("0xb0a1", '"x", which is no hex digit'),
                       ("b0 a", "their count is odd"), ("b0\\a1", "a backslash, which is no hex digit")):
        convert(driver, "utf8encode_lib", typed, input_as="hex", charset="cp949")
        refused = text_of(driver, "#hex-refused")
        check_that("hex %r refused: %s" % (typed, why),
                   why in refused and not driver.find_elements(By.ID, "call"), refused)
    convert(driver, "utf8encode_lib", "b0a1\n81 41", input_as="hex", charset="cp949")
    check("hex pairs across a line break", "result-hex", "ea b0 80 ea b0 82")
    convert(driver, "utf8decode_lib", "가똠A", charset="EUC-KR")
    check("utf8decode_lib EUC-KR writes the reference", "result-hex", "b0 a1 26 23 34 36 36 32 34 3b 41")
    convert(driver, "ncrencode_lib", "가똠", mode="1")
    check("ncrencode_lib mode 1", "result", "가&#46624;")
    convert(driver, "ncrdecode_lib", "&#44032;&#4403;")
    check("ncrdecode_lib", "result-hex", "b0 a1 26 23 34 34 30 33 3b")
    convert(driver, "uniencode_lib", "가A", start="&#x", end=";")
    check("uniencode_lib start and end", "result", "&#xAC00;A")
    convert(driver, "unidecode_lib", "\\uB620", charset="EUC-KR")
    check("unidecode_lib euc-kr", "result", "&#46624;")
    convert(driver, "unidecode_lib", "\\uAC00", charset="utf-8")
    check("unidecode_lib refused name", "refused",
          'This call would end the script with the fatal error: Unknown encoding "utf-8"')


sys.exit(run_session(session))
