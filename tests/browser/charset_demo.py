#!/usr/bin/python3
"""The charset demo page in headless Chromium: the form converts typed text
and hex bytes with each function and shows the result and its bytes."""
import sys

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

from _chromium import BASE, check_text, click_and_wait, run_session


def convert(driver, function, text, input_as="text", charset="EUC-KR", mode="0", start="\\u", end=""):
    driver.get(BASE + "/charset.php")
    Select(driver.find_element(By.ID, "function")).select_by_value(function)
    for field, value in (("text", text), ("charset", charset), ("start", start), ("end", end)):
        element = driver.find_element(By.ID, field)
        element.clear()
        element.send_keys(value)
    driver.find_element(By.CSS_SELECTOR, "input[name=input_as][value=%s]" % input_as).click()
    Select(driver.find_element(By.ID, "mode")).select_by_value(mode)
    click_and_wait(driver, driver.find_element(By.ID, "convert"))


def session(driver, results):
    def check(name, element_id, expected):
        check_text(results, driver, name, element_id, expected)

    convert(driver, "utf8encode_lib", "b0 a1 81 41", input_as="hex", charset="cp949")
    check("utf8encode_lib hex input", "result-hex", "ea b0 80 ea b0 82")
    check("utf8encode_lib shows the text", "result", "가갂")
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
