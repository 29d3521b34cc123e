"""What every browser test shares: headless Chromium started the same way,
the demo site's address, and the PASS/FAIL lines the test runner counts.

Chromium and ChromeDriver are looked up on PATH, or taken from the settings
VELMAR_CHROMIUM and VELMAR_CHROMEDRIVER."""
import os
import pathlib
import shutil
import tempfile
import traceback

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

BASE = os.environ.get("VELMAR_DEMO_URL", "http://127.0.0.1:8081").rstrip("/")
# Screenshots go where the test runner keeps its logs.
OUT = pathlib.Path(os.environ.get("VELMAR_OUT", pathlib.Path(__file__).resolve().parents[2] / "out"))

# Without the background-networking flags Chromium keeps trying to reach
# its own services, which a closed network refuses.
FLAGS = ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update",
         "--disable-sync", "--disable-dev-shm-usage")


def _find(setting, name):
    path = os.environ.get(setting) or shutil.which(name)
    if not path:
        raise RuntimeError(f"{name} not found: put it on PATH or set {setting}")
    return path


def start_chromium(profile, page_load_timeout=30, network_log=False):
    """A headless Chromium with a fresh profile in the folder `profile`;
    with network_log, its network events can be read with network_events()."""
    options = webdriver.ChromeOptions()
    if network_log:
        options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    options.binary_location = _find("VELMAR_CHROMIUM", "chromium")
    for flag in FLAGS + ("--user-data-dir=" + profile,):
        options.add_argument(flag)
    # Chromium refuses to start as root with its sandbox on.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service(_find("VELMAR_CHROMEDRIVER", "chromedriver")),
                              options=options)
    driver.set_page_load_timeout(page_load_timeout)
    return driver


def check(results, name, condition, detail=""):
    """Records one check and prints the line the test runner counts."""
    results.append((name, bool(condition)))
    print(("PASS " if condition else "FAIL ") + name + ("" if condition else ": " + str(detail)),
          flush=True)


def check_text(results, driver, name, element_id, expected):
    """Checks the visible text of the element with that id."""
    try:
        got = driver.find_element("id", element_id).text
    except Exception as error:  # the element is missing
        got = "(no #%s: %s)" % (element_id, error.__class__.__name__)
    check(results, name, got == expected, "got %r, expected %r" % (got, expected))


def set_value(driver, element_id, text):
    """Fills a form field at once; typing a long text key by key would take
    minutes."""
    driver.execute_script("document.getElementById(arguments[0]).value = arguments[1];", element_id, text)


def platform_fonts(driver, selector):
    """The fonts the browser really drew the text of the first element
    matching selector with, as [(family, glyph count)]."""
    driver.execute_cdp_cmd("DOM.enable", {})
    driver.execute_cdp_cmd("CSS.enable", {})
    root = driver.execute_cdp_cmd("DOM.getDocument", {})["root"]["nodeId"]
    node = driver.execute_cdp_cmd("DOM.querySelector", {"nodeId": root, "selector": selector})["nodeId"]
    if not node:
        return []
    fonts = driver.execute_cdp_cmd("CSS.getPlatformFontsForNode", {"nodeId": node})["fonts"]
    return [(f["familyName"], f["glyphCount"]) for f in fonts]


def drawn_like_missing_glyph(driver, selector, character):
    """Whether character, drawn in the font of the element, has the same
    pixels as a code point no font has (U+FFFF), that is, whether it is the
    empty box of a missing glyph."""
    return driver.execute_script("""
        const font = getComputedStyle(document.querySelector(arguments[0])).font;
        const pixels = text => {
            const canvas = document.createElement('canvas');
            canvas.width = canvas.height = 64;
            const context = canvas.getContext('2d');
            context.font = font.replace(/\\d+(\\.\\d+)?px/, '40px');
            context.fillText(text, 4, 48);
            return Array.from(context.getImageData(0, 0, 64, 64).data).join(',');
        };
        return pixels(arguments[1]) === pixels('\\uFFFF');""", selector, character)


def screenshot(driver, name, width=1200, height=1600):
    """Saves a screenshot of the page as OUT/browser-NAME.png."""
    OUT.mkdir(parents=True, exist_ok=True)
    driver.set_window_size(width, height)
    path = OUT / ("browser-%s.png" % name)
    driver.save_screenshot(str(path))
    return path


def click_and_wait(driver, element, seconds=10):
    """Clicks a submit control and waits until the next page replaced this
    one and has loaded, so that later checks never read the old page. The
    old page is told by a mark set on its window: asking after the old
    element instead races with the navigation, where ChromeDriver may fail
    with a plain error rather than call the element stale."""
    driver.execute_script("window.velmarOldPage = true;")
    element.click()
    WebDriverWait(driver, seconds, poll_frequency=0.05, ignored_exceptions=(WebDriverException,)).until(
        lambda d: d.execute_script("return !window.velmarOldPage && document.readyState === 'complete';"))


def network_events(driver):
    """The network events since the last call, as (method, params) pairs."""
    import json
    events = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message.get("method", "").startswith("Network."):
            events.append((message["method"], message.get("params", {})))
    return events


def failed_requests(driver):
    """The URLs of the requests since the last call that got an HTTP error
    status or failed outright, with why."""
    failed = []
    for method, params in network_events(driver):
        if method == "Network.responseReceived" and params["response"]["status"] >= 400:
            failed.append((params["response"]["url"], params["response"]["status"]))
        elif method == "Network.loadingFailed" and not params.get("canceled"):
            failed.append((params.get("requestId"), params.get("errorText")))
    return failed


def run_session(body, page_load_timeout=30, network_log=False):
    """Runs body(driver, results) in a headless Chromium with a profile of
    its own, removed afterwards; a session that breaks off counts as a
    failure. Returns the exit status: 0 when every check passed."""
    profile = tempfile.mkdtemp(prefix="velmar-chromium-")
    results = []
    driver = None
    try:
        driver = start_chromium(profile, page_load_timeout, network_log)
        body(driver, results)
    except Exception:
        traceback.print_exc()
        check(results, "browser_session", False, "the session broke off")
    finally:
        if driver is not None:
            driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
    return 0 if results and all(ok for _, ok in results) else 1
