#!/usr/bin/python3
"""Automatic linking in headless Chromium, against the demo site at
$VELMAR_DEMO_URL: a plain-text post is escaped first and linked after; a
post in HTML is linked as it stands. Prints PASS/FAIL lines; exits non-zero
on failure."""
import sys

from selenium.common.exceptions import TimeoutException
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

from _chromium import BASE, check, click_and_wait, run_session, set_value

MSIE = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)"


def post_links(driver):
    return {a.get_attribute("href"): a for a in driver.find_elements(By.CSS_SELECTOR, "#post a")}


def link_as(driver, kind):
    """Links the sample text as a plain-text post ("text") or as HTML."""
    driver.get(BASE + "/autolink.php")
    driver.find_element(By.ID, "as-" + kind).click()
    click_and_wait(driver, driver.find_element(By.ID, "link"))


def session(driver, results):
    # Plain text: escaped first, so the markup in it shows as text, and
    # only the addresses become links.
    link_as(driver, "text")
    links = post_links(driver)
    post = driver.find_element(By.ID, "post")
    escape = driver.find_element(By.CSS_SELECTOR, "#escape-call .line").text
    link = driver.find_element(By.CSS_SELECTOR, "#link-call .line").text
    check(results, "escaping_shown_first_then_linking",
          escape.startswith("htmlspecialchars('Read the notice at http://") and
          link.startswith("autolink_lib('Read the notice at http://") and "&lt;a href=&quot;http://" in link,
          (escape[:80], link[:120]))
    check(results, "escaped_markup_shown_as_text",
          '<a href="' in post.text and '<embed src="movie.swf" autostart=true>' in post.text and
          not driver.find_elements(By.CSS_SELECTOR, "#post embed, #post a.old"), post.text)
    quoted = [href for href in links if "from=quoted" in href]
    check(results, "escaped_quote_stays_outside_the_link",
          len(quoted) == 1 and quoted[0].endswith("output_target.php?from=quoted"), str(list(links)))
    check(results, "escaped_text_addresses_linked",
          sum(1 for href in links if href.startswith("http")) == 4 and
          sum(1 for href in links if href.startswith("mailto:")) == 1, str(list(links)))

    linked = [a for href, a in links.items() if href.endswith("from=autolink")]
    check(results, "address_in_text_is_linked", len(linked) == 1, str(list(links)))
    if linked:
        link = linked[0]
        check(results, "linked_address_is_its_own_text", link.text == link.get_attribute("href"), link.text)
        check(results, "linked_address_targets_new_window", link.get_attribute("target") == "_blank")
        first = driver.current_window_handle
        link.click()
        try:
            WebDriverWait(driver, 10, poll_frequency=0.1).until(EC.number_of_windows_to_be(2))
            new = [h for h in driver.window_handles if h != first][0]
            driver.switch_to.window(new)
            WebDriverWait(driver, 10, poll_frequency=0.1).until(
                EC.text_to_be_present_in_element((By.ID, "from"), "autolink"))
            opened = True
        except TimeoutException:
            opened = False
        check(results, "linked_address_opens_in_new_window", opened, str(driver.window_handles))
        if len(driver.window_handles) > 1:
            driver.close()
        driver.switch_to.window(first)

    # Whole addresses: a local part with "+" is linked whole, one glued to
    # another address character is not linked at all; a parenthesis pair
    # inside a web address stays in it, one around it stays outside.
    driver.get(BASE + "/autolink.php")
    set_value(driver, "text",
              "Write to user.name+tag@gmail.com, not key=other@example.com.\n"
              "See http://example.com/wiki/Foo_(bar) (or %s/output_target.php?from=paren)." % BASE)
    driver.find_element(By.ID, "as-text").click()
    click_and_wait(driver, driver.find_element(By.ID, "link"))
    links = post_links(driver)
    mail = [(href, a.text) for href, a in links.items() if href.startswith("mailto:")]
    check(results, "mail_local_part_with_plus_linked_whole",
          mail == [("mailto:user.name+tag@gmail.com", "user.name+tag@gmail.com")], str(mail))
    check(results, "url_keeps_parentheses_it_holds",
          "http://example.com/wiki/Foo_(bar)" in links and
          links["http://example.com/wiki/Foo_(bar)"].text == "http://example.com/wiki/Foo_(bar)", str(list(links)))
    around = [href for href in links if "from=paren" in href]
    check(results, "parenthesis_around_url_stays_outside",
          around == [BASE + "/output_target.php?from=paren"] and
          "from=paren)." in driver.find_element(By.ID, "post").text, str(around))

    # HTML as it stands: existing links are tidied, not linked twice.
    link_as(driver, "html")
    links = post_links(driver)
    anchor = [a for href, a in links.items() if href.endswith("from=anchor")]
    check(results, "existing_anchor_kept_once_with_new_window",
          len(anchor) == 1 and anchor[0].text == "the board" and anchor[0].get_attribute("target") == "_blank",
          str(list(links)))
    download = [a for href, a in links.items() if href.endswith("setup.zip")]
    check(results, "download_link_opens_in_same_window",
          len(download) == 1 and not download[0].get_attribute("target"))
    mail = [a for href, a in links.items() if href.startswith("mailto:")]
    check(results, "mail_address_is_linked", len(mail) == 1 and mail[0].text == "webmaster@example.com")
    check(results, "query_value_not_linked",
          not any(href.endswith("/output_target.php") for href in links), str(list(links)))

    post = driver.find_element(By.ID, "post")
    check(results, "embed_shown_as_text_for_chromium",
          not driver.find_elements(By.TAG_NAME, "embed") and
          '<embed src="movie.swf" autostart=true>' in post.text, post.text)

    # An agent naming MSIE gets the embed tag itself.
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.setUserAgentOverride", {"userAgent": MSIE})
    link_as(driver, "html")
    agent = driver.find_element(By.ID, "agent").text
    check(results, "embed_kept_for_msie",
          agent == MSIE and len(driver.find_elements(By.CSS_SELECTOR, "#post embed")) == 1, agent)


def main():
    return run_session(session, page_load_timeout=20)


if __name__ == "__main__":
    sys.exit(main())
