#!/usr/bin/python3
"""The charset demo page in headless Chromium: the form converts typed text
and hex bytes with each function and shows the result and its bytes."""
import os
import sys

from selenium import webdriver
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

base = os.environ.get("VELMAR_DEMO_URL", "http://127.0.0.1:8081")
options = webdriver.ChromeOptions()
for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"):
    options.add_argument(arg)
driver = webdriver.Chrome(options=options)
driver.set_page_load_timeout(30)
failed = 0


def convert(function, text, input_as="text", charset="EUC-KR", mode="0", start="\\u", end=""):
    driver.get(base + "/charset.php")
    Select(driver.find_element(By.ID, "function")).select_by_value(function)
    for field, value in (("text", text), ("charset", charset), ("start", start), ("end", end)):
        element = driver.find_element(By.ID, field)
        element.clear()
        element.send_keys(value)
    driver.find_element(By.CSS_SELECTOR, "input[name=input_as][value=%s]" % input_as).click()
    Select(driver.find_element(By.ID, "mode")).select_by_value(mode)
    driver.find_element(By.ID, "convert").click()


def check(name, element_id, expected):
    global failed
    try:
        got = driver.find_element(By.ID, element_id).text
    except Exception as error:  # the element is missing
        got = "(no #%s: %s)" % (element_id, error.__class__.__name__)
    if got == expected:
        print("PASS " + name)
    else:
        failed += 1
        print("FAIL %s: got %r, expected %r" % (name, got, expected))


try:
    convert("utf8encode_lib", "b0 a1 81 41", input_as="hex", charset="cp949")
    check("utf8encode_lib hex input", "result-hex", "ea b0 80 ea b0 82")
    check("utf8encode_lib shows the text", "result", "가갂")
    convert("utf8decode_lib", "가똠A", charset="EUC-KR")
    check("utf8decode_lib EUC-KR writes the reference", "result-hex", "b0 a1 26 23 34 36 36 32 34 3b 41")
    convert("ncrencode_lib", "가똠", mode="1")
    check("ncrencode_lib mode 1", "result", "가&#46624;")
    convert("ncrdecode_lib", "&#44032;&#4403;")
    check("ncrdecode_lib", "result-hex", "b0 a1 26 23 34 34 30 33 3b")
    convert("uniencode_lib", "가A", start="&#x", end=";")
    check("uniencode_lib start and end", "result", "&#xAC00;A")
    convert("unidecode_lib", "\\uB620", charset="EUC-KR")
    check("unidecode_lib euc-kr", "result", "&#46624;")
    convert("unidecode_lib", "\\uAC00", charset="utf-8")
    check("unidecode_lib refused name", "refused",
          'This call would end the script with the fatal error: Unknown encoding "utf-8"')
finally:
    driver.quit()
sys.exit(1 if failed else 0)
