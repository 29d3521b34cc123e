#!/usr/bin/python3
"""The Korean text demo page in headless Chromium: the cut form shows where
the cut points moved, and the sentence builder picks each particle."""
import sys

from selenium.webdriver.common.by import By

from _chromium import BASE, check_text, click_and_wait, run_session


def fill(driver, element_id, value):
    element = driver.find_element(By.ID, element_id)
    element.clear()
    element.send_keys(value)


def cut(driver, text, mode, start, length):
    driver.get(BASE + "/text.php")
    fill(driver, "text", text)
    driver.find_element(By.ID, "mode-" + mode).click()
    fill(driver, "start", start)
    fill(driver, "length", length)
    click_and_wait(driver, driver.find_element(By.ID, "cut-submit"))


def session(driver, results):
    def check(name, element_id, expected):
        check_text(results, driver, name, element_id, expected)

    cut(driver, "가나다라마", "utf8", "1", "2")
    check("UTF-8 cut asked", "asked", "bytes 1 to 3")
    check("UTF-8 cut made", "made",
          "bytes 2 to 4 (the start moved forward off a second byte) (the end moved to take the whole character)")
    check("UTF-8 piece", "result", "나")
    cut(driver, "가나다", "euc", "0", "3")
    check("EUC-KR end moved", "made", "bytes 0 to 4 (the end moved to take the whole character)")
    check("EUC-KR piece reads", "reads", "가나")
    cut(driver, "똠방", "euc", "0", "2")
    check("extension syllable comes back as a reference", "result", "&#46624;")
    check("the reference reads as the syllable", "reads", "똠")
    cut(driver, "가나", "utf8", "4", "")
    check("start at the end", "result", "false: the start lies at or beyond the end")

    driver.get(BASE + "/text.php")
    fill(driver, "words", "사과\n책\n2")
    click_and_wait(driver, driver.find_element(By.ID, "build"))
    check("sentence with 과/와 and 을/를", "sentence-list", "사과와 책과 2를 샀습니다.")
    check("sentence with 은/는", "sentence-topic", "사과는 여기에 있습니다.")


sys.exit(run_session(session))
