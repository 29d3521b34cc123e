#!/usr/bin/python3
"""The image page in headless Chromium: the original and its copies at three
widths, each copy an <img src> target that imgresize_lib serves as the whole
response; an uploaded PNG resized as PNG; an upload that is no image; the
copy written to a file and the refused width."""
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.request

from selenium.webdriver.common.by import By

from _chromium import BASE, check as record, click_and_wait, run_session

PHP_ERRORS = ("Fatal error:", "Notice:", "Deprecated:", "Parse error:")


def fixtures(folder):
    """A 300 x 200 PNG and a text file, made with PHP's gd."""
    png = os.path.join(folder, "upload.png")
    text = os.path.join(folder, "notes.txt")
    subprocess.run(["php", "-r", """
        $im = imagecreatetruecolor(300, 200);
        for ($x = 0; $x < 300; $x += 10) imagefilledrectangle($im, $x, 0, $x + 9, 199, imagecolorallocate($im, $x % 256, 90, 200));
        imagepng($im, $argv[1]);""", png], check=True, timeout=60)
    with open(text, "w") as f:
        f.write("not a picture\n")
    return png, text


def copies(driver):
    """The loaded copies: (natural width, natural height, src) by width."""
    return {int(img.get_attribute("id").split("-")[1]): driver.execute_script(
        "return [arguments[0].complete && arguments[0].naturalWidth, arguments[0].naturalHeight, arguments[0].src];",
        img) for img in driver.find_elements(By.CSS_SELECTOR, "figure.copy img")}


def session(driver, results):
    def check(name, condition, detail=""):
        record(results, name, condition, detail)

    folder = tempfile.mkdtemp(prefix="velmar-image-demo-")
    try:
        pages(driver, check, *fixtures(folder))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def pages(driver, check, png, text):

    driver.get(BASE + "/image.php")
    body = driver.find_element(By.TAG_NAME, "body").text
    # The one warning is the refused width's, shown with its call.
    shown = driver.find_element(By.ID, "too-wide").text
    check("image page loads without a PHP error", body and not any(m in body for m in PHP_ERRORS)
          and body.count("Warning:") == shown.count("Warning:") == 1, body[:400])
    original = driver.find_element(By.CSS_SELECTOR, "#original img")
    check("the sample original is shown", driver.execute_script("return arguments[0].naturalWidth;", original) == 480)
    got = copies(driver)
    check("three copies at their widths, proportions kept",
          {w: tuple(v[:2]) for w, v in got.items()} == {80: (80, 53), 160: (160, 106), 320: (320, 213)}, got)

    # A copy's own response: the three headers and the exact length.
    with urllib.request.urlopen(got[160][2], timeout=10) as response:
        data = response.read()
        headers = response.headers
    check("a copy is served with its content type, disposition and exact length",
          headers["Content-type"] == "image/jpeg" and
          headers["Content-Disposition"] == "inline; filename=resize_img.jpg" and
          headers["Content-Length"] == str(len(data)) and data[:3] == b"\xff\xd8\xff",
          dict(headers))

    # Upload a PNG and ask for PNG copies.
    driver.find_element(By.ID, "picture").send_keys(png)
    driver.find_element(By.CSS_SELECTOR, "#type option[value=png]").click()
    click_and_wait(driver, driver.find_element(By.ID, "upload-submit"))
    original = driver.find_element(By.CSS_SELECTOR, "#original img")
    check("the uploaded picture is the original now",
          driver.execute_script("return [arguments[0].naturalWidth, arguments[0].naturalHeight];", original) == [300, 200])
    got = copies(driver)
    check("its copies at their widths", {w: tuple(v[:2]) for w, v in got.items()} ==
          {80: (80, 53), 160: (160, 106), 320: (320, 213)}, got)
    with urllib.request.urlopen(got[80][2], timeout=10) as response:
        data = response.read()
        kind = response.headers["Content-type"]
    check("the copies are PNG", kind == "image/png" and data[:8] == b"\x89PNG\r\n\x1a\n", kind)
    got = driver.find_element(By.ID, "file-result").text
    check("the copy written to a file", got.endswith("'PNG', 0, 60, '" + got.split("'")[-2] + "');\nbool(true)")
          and driver.find_element(By.ID, "file-written").text.startswith("The file holds a PNG of 90 × 60 pixels"),
          got + " / " + driver.find_element(By.ID, "file-written").text)
    got = driver.find_element(By.ID, "too-wide").text
    check("a width of 20000 is refused with a warning and false",
          "Warning: imgresize_lib(): Target size 20000x13333 is beyond the largest side of 16384 pixels" in got
          and got.endswith("bool(false)"), got)

    # An upload that is no image is turned away before any call.
    driver.find_element(By.ID, "picture").send_keys(text)
    click_and_wait(driver, driver.find_element(By.ID, "upload-submit"))
    got = driver.find_element(By.ID, "upload-message").text
    check("an upload that is no image is refused", "That is no JPEG or PNG file" in got, got)
    original = driver.find_element(By.CSS_SELECTOR, "#original img")
    check("the picture before it stays", driver.execute_script("return arguments[0].naturalWidth;", original) == 300)


sys.exit(run_session(session))
