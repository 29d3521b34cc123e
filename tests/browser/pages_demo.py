#!/usr/bin/python3
"""Every page of the demo site in headless Chromium: the front page says
which groups are built and links their pages; each page loads without a
PHP error, names a Korean font first and leads back; the files page's form."""
import sys
import urllib.error
import urllib.request

from selenium.webdriver.common.by import By

from _chromium import BASE, check as record, click_and_wait, run_session, set_value

PHP_ERRORS = ("Warning:", "Fatal error:", "Notice:", "Deprecated:", "Parse error:")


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
          ["charset.php", "text.php", "checks.php", "output.php", "autolink.php", "client.php", "files.php",
           "directory.php", "image.php", "mail.php"], pages)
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

    check("the shared page code is no page", status_of("/common.php") == 404 and
          status_of("/output_common.php") == 404)

    # The files page: its forms send by POST; an unticked box asks for no
    # exact count.
    driver.get(BASE + "/files.php")
    set_value(driver, "size", "1536")
    click_and_wait(driver, driver.find_element(By.ID, "size-submit"))
    got = driver.find_element(By.ID, "size-result").text
    check("human_fsize_lib of a typed size", got == "human_fsize_lib('1536', 1);\nstring(21) \"1.50 KB (1,536 Bytes)\"",
          repr(got))
    driver.find_element(By.CSS_SELECTOR, "input[name=exact]").click()
    click_and_wait(driver, driver.find_element(By.ID, "size-submit"))
    got = driver.find_element(By.ID, "size-result").text
    check("human_fsize_lib without the exact count", got == "human_fsize_lib('1536', 0);\nstring(7) \"1.50 KB\"",
          repr(got))
    set_value(driver, "name", "사진.JPG")
    click_and_wait(driver, driver.find_element(By.ID, "type-submit"))
    got = driver.find_element(By.ID, "type-result").text
    check("getfiletype_lib of a typed name", got == "getfiletype_lib('사진.JPG');\nstring(3) \"JPG\"", repr(got))


sys.exit(run_session(session))
