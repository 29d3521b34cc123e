#!/usr/bin/python3
"""The Korean text demo page in headless Chromium: the cut form shows the
call and where the cut points moved, also in a text of hundreds of
kilobytes; the Hangul test; the sentence builder picks each particle; and
Hangul is drawn with a Korean font, not as empty boxes."""
import sys

from selenium.webdriver.common.by import By

from _chromium import (BASE, check as record, check_text, click_and_wait, drawn_like_missing_glyph,
                       platform_fonts, run_session, screenshot, set_value)


def text_of(driver, selector):
    found = driver.find_elements(By.CSS_SELECTOR, selector)
    return found[0].text if found else "(no %s)" % selector


def cut(driver, text, mode, start, length):
    driver.get(BASE + "/text.php")
    set_value(driver, "text", text)
    driver.find_element(By.ID, "mode-" + mode).click()
    set_value(driver, "start", start)
    set_value(driver, "length", length)
    click_and_wait(driver, driver.find_element(By.ID, "cut-submit"))


def session(driver, results):
    def check(name, element_id, expected):
        check_text(results, driver, name, element_id, expected)

    def check_that(name, condition, detail=""):
        record(results, name, condition, detail)

    cut(driver, "가나다라마", "utf8", "1", "2")
    check("UTF-8 cut asked", "asked", "bytes 1 to 3")
    check("UTF-8 cut made", "made",
          "bytes 2 to 4 (the start moved forward off a second byte) (the end moved to take the whole character)")
    check("UTF-8 piece", "result", "나")
    cut(driver, "가나다", "euc", "0", "3")
    check("EUC-KR end moved", "made", "bytes 0 to 4 (the end moved to take the whole character)")
    check("EUC-KR piece reads", "reads", "가나")
    got = (text_of(driver, "#cut-call .line"), text_of(driver, "#cut-call .dump"))
    expected = ('substr_lib("\\xB0\\xA1\\xB3\\xAA\\xB4\\xD9", 0, 3, 0);', 'string(4) "\\xB0\\xA1\\xB3\\xAA"')
    check_that("the cut's call and var_dump", got == expected, "got %r, expected %r" % (got, expected))
    cut(driver, "똠방", "euc", "0", "2")
    check("extension syllable comes back as a reference", "result", "&#46624;")
    check("the reference reads as the syllable", "reads", "똠")
    cut(driver, "가나", "utf8", "4", "")
    check("start at the end", "result", "false: the start lies at or beyond the end")
    got = text_of(driver, "#cut-call .line"), text_of(driver, "#cut-call .dump")
    check_that("no length is passed as null; false is dumped",
               got == ("substr_lib('가나', 4, NULL, 1);", "bool(false)"), repr(got))

    # 440,000 bytes of UTF-8 by POST (a query of that size is dropped by
    # the built-in server). Each group is 15 CP949 bytes: seven syllables
    # and a space. Byte 100,001 is the second byte of 바 (offset 11), byte
    # 100,008 the second byte of the next group's 나.
    cut(driver, "가나다라마바사 " * 20000, "utf8", "100001", "7")
    check("long text: the bytes counted", "byte-count", "300,000")
    check("long text: the cut made", "made",
          "bytes 100002 to 100009 (the start moved forward off a second byte) (the end moved to take the whole character)")
    check("long text: the piece", "result", "사 가나")
    line = text_of(driver, "#cut-call .line")
    check_that("long text: the call shows the text shortened, with its length",
               "(440,000 bytes in all)" in line and line.endswith("', 100001, 7, 1);") and len(line) < 3000, line[-120:])
    cells = driver.find_elements(By.CSS_SELECTOR, "#work td")
    check_that("long text: byte cells only around the cut points", 10 < len(cells) < 100, len(cells))

    # is_hangul_lib looks at the first byte only.
    for typed, euc, utf8 in (("가나다", "int(1)", "int(1)"), ("A가", "int(0)", "int(0)"), ("똠", "int(0)", "int(1)")):
        driver.get(BASE + "/text.php")
        set_value(driver, "hangul", typed)
        click_and_wait(driver, driver.find_element(By.ID, "hangul-submit"))
        got = text_of(driver, "#hangul-euc .dump"), text_of(driver, "#hangul-utf8 .dump")
        check_that("is_hangul_lib of %s in EUC-KR and UTF-8" % typed, got == (euc, utf8), repr(got))

    driver.get(BASE + "/text.php")
    set_value(driver, "words", "사과\n책\n2")
    click_and_wait(driver, driver.find_element(By.ID, "build"))
    check("sentence with 과/와 and 을/를", "sentence-list", "사과와 책과 2를 샀습니다.")
    check("sentence with 은/는", "sentence-topic", "사과는 여기에 있습니다.")
    check_that("each particle shows its call",
               text_of(driver, "#particles .call .line") == "postposition_lib('사과', '이', 1);"
               and text_of(driver, "#particles .call .dump") == 'string(3) "가"',
               text_of(driver, "#particles .call"))

    # Hangul is drawn with a Korean font: the browser reports a Nanum font
    # for the sentence, and 가 is not drawn as the box of a missing glyph
    # (while a private-use character, which no font has, is).
    fonts = platform_fonts(driver, "#sentence-list")
    check_that("Hangul drawn with a Nanum font",
               fonts and all("Nanum" in family for family, _ in fonts)
               and sum(n for _, n in fonts) == len("사과와 책과 2를 샀습니다."), fonts)
    check_that("the missing-glyph test tells an empty box", drawn_like_missing_glyph(driver, "h1", "\ue000"))
    check_that("가 is no empty box", not drawn_like_missing_glyph(driver, "h1", "가"))
    path = screenshot(driver, "text")
    check_that("screenshot saved", path.stat().st_size > 10000, path)


sys.exit(run_session(session))
