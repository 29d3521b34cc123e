#!/usr/bin/python3
"""Every page of the demo site in headless Chromium: the front page says
which groups are built and links their pages; each page loads without a
PHP error, names a Korean font first, shows an example call on first load,
leads back, asks for nothing that is not there, and fits windows 1280 and
390 pixels wide, with long texts and long words too; code is drawn in a font
whose U+005C is a backslash; the sizes page's form."""
import sys
import urllib.error
import urllib.request

from selenium.webdriver.common.by import By

from _chromium import BASE, check as record, click_and_wait, failed_requests, platform_fonts, run_session, set_value

PHP_ERRORS = ("Warning:", "Fatal error:", "Notice:", "Deprecated:", "Parse error:")
NO_EXAMPLE = ("charset.php", "mail.php")
WIDTHS = (1280, 390)
LONG_WORD = "똠방각하" * 30 + "abcdefghij" * 20


def fits(driver):
    """How wide the document is against the window: (scroll width, window
    width)."""
    return driver.execute_script("return [document.documentElement.scrollWidth, window.innerWidth];")


def filled(driver, fields, button):
    """Sends a page's form with long values in the fields."""
    for field, value in fields.items():
        set_value(driver, field, value)
    click_and_wait(driver, driver.find_element(By.ID, button))


# Pages in states that stretch them: long texts and long words in the
# fields a visitor types into, and the results they give.
STRETCHED = (
    ("text.php, a long text", "/text.php", {"text": "똠방각하의 게시판 제목을 자릅니다 " * 12 + LONG_WORD,
                                            "start": "1", "length": "400", "words": LONG_WORD}, "cut-submit"),
    ("checks.php, a long word", "/checks.php", {"text": LONG_WORD + "@example.com"}, "check"),
    ("autolink.php, a long address", "/autolink.php",
     {"text": "http://example.com/" + "a" * 300 + " " + LONG_WORD}, "link"),
    ("charset.php, a long text", "/charset.php", {"text": LONG_WORD * 3}, "convert"),
    ("sizes.php, a long name", "/sizes.php", {"name": LONG_WORD + ".hwp"}, "type-submit"),
    ("mail.php, a long subject", "/mail.php", {"subject": LONG_WORD, "recipients": "guest@127.0.0.25"}, "send"),
)


def status_of(path):
    try:
        with urllib.request.urlopen(BASE + path, timeout=10) as response:
            return response.status
    except urllib.error.HTTPError as error:
        return error.code


def session(driver, results):
    def check(name, condition, detail=""):
        record(results, name, condition, detail)

    driver.get(BASE + "/")
    built = driver.find_element(By.ID, "built").text
    check("front page says which groups are built",
          "all 34 functions" in built and "Not built yet" not in built, built)
    pages = [a.get_attribute("href") for a in driver.find_elements(By.CSS_SELECTOR, "#groups a")]
    unbuilt = [row.text for row in driver.find_elements(By.XPATH, '//table[@id="groups"]//tr[td and not(.//a)]')]
    check("front page links the built groups",
          [p.rsplit("/", 1)[1] for p in pages] ==
          ["charset.php", "text.php", "checks.php", "output.php", "autolink.php", "client.php", "sizes.php",
           "readfiles.php", "image.php", "mail.php"], pages)
    check("every group has its page", unbuilt == [], unbuilt)

    for page in pages:
        name = page.rsplit("/", 1)[1]
        driver.get(page)
        # A warning a demo call raised on purpose is shown in its call's
        # .warning line; PHP's own messages anywhere else are errors of the page.
        body = driver.execute_script(
            "const b = document.body.cloneNode(true);"
            "b.querySelectorAll('.call .warning').forEach(e => e.remove());"
            "document.documentElement.appendChild(b); const t = b.innerText; b.remove(); return t;")
        check("%s loads without a PHP error" % name,
              body and not any(marker in body for marker in PHP_ERRORS), body[:300])
        family = driver.execute_script("return getComputedStyle(document.body).fontFamily;")
        check("%s names a Korean font first" % name, family.startswith('NanumGothic') or
              family.startswith('"NanumGothic"'), family)
        back = driver.find_elements(By.ID, "back")
        check("%s leads back to the front page" % name,
              back and back[0].get_attribute("href").endswith("/index.php"), page)
        # The charset and mail pages have nothing to show before a form is
        # sent; every other page shows a call and its value at once.
        dumps = driver.find_elements(By.CSS_SELECTOR, ".call .dump")
        check("%s shows %s on first load" % (name, "no call" if name in NO_EXAMPLE else "an example call"),
              (not dumps) if name in NO_EXAMPLE else dumps and dumps[0].text.strip() != "", len(dumps))
        code = driver.execute_script("const c = document.querySelector('code');"
                                     "return c ? getComputedStyle(c).fontFamily : '';")
        check("%s draws code in a Latin monospace font first" % name, code.startswith('"DejaVu Sans Mono"'), code)

    # Layout: every page, and the stretched ones, no wider than the window;
    # no request of any page ends in an error status (a missing icon,
    # picture or style).
    failed_requests(driver)  # what came before
    for width in WIDTHS:
        driver.set_window_size(width, 1000)
        for page in pages + [BASE + "/index.php", BASE + "/output_target.php"]:
            name = page.rsplit("/", 1)[1]
            driver.get(page)
            wide, window = fits(driver)
            check("%s fits a window %d pixels wide" % (name, width), wide <= window, (wide, window))
            failed = failed_requests(driver)
            check("%s at %d: no request fails" % (name, width), not failed, failed)
        for label, path, fields, button in STRETCHED:
            driver.get(BASE + path)
            buttons = driver.find_elements(By.ID, button)
            if not buttons:
                check("%s at %d: the form is there" % (label, width), False, button)
                continue
            filled(driver, {k: v for k, v in fields.items() if driver.find_elements(By.ID, k)}, button)
            wide, window = fits(driver)
            check("%s fits a window %d pixels wide" % (label, width), wide <= window, (wide, window))
        # The text page's byte table keeps each byte's two hex digits on
        # one line however many bytes it shows.
        driver.get(BASE + "/text.php")
        filled(driver, {"text": "똠방각하의 게시판 제목을 자릅니다 " * 5, "start": "1", "length": "400"},
               "cut-submit")
        heights = driver.execute_script("return [...document.querySelectorAll('#work td:not(.gap)')]"
                                        ".map(td => td.getBoundingClientRect().height);") or [0]
        check("text.php at %d: %d byte cells, none stacking its digits" % (width, len(heights)),
              len(heights) > 45 and max(heights) < 1.5 * min(heights), heights[:5] + heights[-5:])
    driver.set_window_size(1280, 1000)

    # A backslash in code is drawn by a Latin font, never a Korean one that
    # draws U+005C as the won sign.
    driver.get(BASE + "/output.php")
    fonts = platform_fonts(driver, "#js-note code")
    check("a backslash in code is drawn by a Latin font",
          fonts and not any("Nanum" in family or "CJK" in family for family, _ in fonts), fonts)

    check("the shared page code is no page", status_of("/common.php") == 404 and
          status_of("/output_common.php") == 404)

    # The sizes page: its forms send by POST; an unticked box asks for no
    # exact count.
    driver.get(BASE + "/sizes.php")
    set_value(driver, "size", "1536")
    click_and_wait(driver, driver.find_element(By.ID, "size-submit"))
    got = driver.find_element(By.ID, "size-result").text
    check("human_fsize_lib of a typed size", got == "human_fsize_lib(1536, 1);\nstring(21) \"1.50 KB (1,536 Bytes)\"",
          repr(got))
    driver.find_element(By.CSS_SELECTOR, "input[name=exact]").click()
    click_and_wait(driver, driver.find_element(By.ID, "size-submit"))
    got = driver.find_element(By.ID, "size-result").text
    check("human_fsize_lib without the exact count", got == "human_fsize_lib(1536, 0);\nstring(7) \"1.50 KB\"",
          repr(got))
    for typed in ("12x", "1.5", "0x10", "9223372036854775808", ""):
        set_value(driver, "size", typed)
        click_and_wait(driver, driver.find_element(By.ID, "size-submit"))
        refused = driver.find_elements(By.ID, "size-refused")
        check("size %r refused with a note, not trimmed into a number" % typed,
              refused and "is not a whole number" in refused[0].text and not driver.find_elements(By.ID, "size-result"),
              refused[0].text if refused else "no note")
    set_value(driver, "name", "사진.JPG")
    click_and_wait(driver, driver.find_element(By.ID, "type-submit"))
    got = driver.find_element(By.ID, "type-result").text
    check("getfiletype_lib of a typed name", got == "getfiletype_lib('사진.JPG');\nstring(3) \"JPG\"", repr(got))


sys.exit(run_session(session, network_log=True))
