#!/usr/bin/python3
"""The Korean text demo page in headless Chromium: the cut form shows where
the cut points moved, and the sentence builder picks each particle."""
import os
import sys

from selenium import webdriver
from selenium.webdriver.common.by import By

base = os.environ.get("VELMAR_DEMO_URL", "http://127.0.0.1:8081")
options = webdriver.ChromeOptions()
for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"):
    options.add_argument(arg)
driver = webdriver.Chrome(options=options)
driver.set_page_load_timeout(30)
failed = 0


def fill(element_id, value):
    element = driver.find_element(By.ID, element_id)
    element.clear()
    element.send_keys(value)


def cut(text, mode, start, length):
    driver.get(base + "/text.php")
    fill("text", text)
    driver.find_element(By.ID, "mode-" + mode).click()
    fill("start", start)
    fill("length", length)
    driver.find_element(By.ID, "cut-submit").click()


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
    cut("가나다라마", "utf8", "1", "2")
    check("UTF-8 cut asked", "asked", "bytes 1 to 3")
    check("UTF-8 cut made", "made",
          "bytes 2 to 4 (the start moved forward off a second byte) (the end moved to take the whole character)")
    check("UTF-8 piece", "result", "나")
    cut("가나다", "euc", "0", "3")
    check("EUC-KR end moved", "made", "bytes 0 to 4 (the end moved to take the whole character)")
    check("EUC-KR piece reads", "reads", "가나")
    cut("똠방", "euc", "0", "2")
    check("extension syllable comes back as a reference", "result", "&#46624;")
    check("the reference reads as the syllable", "reads", "똠")
    cut("가나", "utf8", "4", "")
    check("start at the end", "result", "false: the start lies at or beyond the end")

    driver.get(base + "/text.php")
    fill("words", "사과\n책\n2")
    driver.find_element(By.ID, "build").click()
    check("sentence with 과/와 and 을/를", "sentence-list", "사과와 책과 2를 샀습니다.")
    check("sentence with 은/는", "sentence-topic", "사과는 여기에 있습니다.")
finally:
    driver.quit()
sys.exit(1 if failed else 0)
