/*
 * Checks what agentinfo makes of browser identification texts: a short list of keys for browser,
 * family, platform, version and language. Two tables pair such texts with the full expected list,
 * one covering the families the rules know and one covering present-day browsers. Later tests take
 * single points: unknown texts, letter case, versions that cannot be found, and which match wins
 * when several fit. Calls go through info(), which also requires that no warning was raised. Rules
 * are tried in order and the first that fits settles the whole list, so a change to one rule can
 * move texts from another.
 */
#include "client/agent.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using velmar::CallContext;
using velmar::client::agentinfo;
using velmar::client::AssocList;

// One text with its complete answer. The whole list is compared, so a key that should be absent is
// checked as well as those that should be there.
struct AgentCase {
    const char* agent;
    // Which keys appear depends on the browser. MSIE has no "ln", LYNX and W3M have neither "os"
    // nor "ln", and an unknown agent has only "br" and "co". The order differs too: NS puts "ln"
    // before "vr", while OPERA and MOZL put it after. New rows should follow the order of the rule
    // they exercise.
    AssocList expected;
};

// Each call gets a fresh context, so a warning belongs to the text just tried.
AssocList info(const std::string& agent)
{
    CallContext ctx;
    AssocList got = agentinfo(ctx, agent);
    // Does not stop the test: the list is still returned and compared, and the agent text in the
    // message tells which row raised the warning.
    EXPECT_TRUE(ctx.warnings.empty()) << agent;
    return got;
}

// Browsers of every family the rules name, each with the keys of its rule
// in that rule's order. Among them: Opera posing as Internet Explorer
// (rule 1 wins), Opera with its version after a blank (no version
// pattern matches: the whole text), Netscape 6/7 (Gecko and Netscape:
// rule 8), a late Konqueror that says "like Gecko" (rule 3), and ELinks,
// whose "Links" but no "Links (" gives the whole text.
const AgentCase family_cases[] = {
    {"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)",
     {{"br", "MSIE"}, {"co", "msie"}, {"os", "NT"}, {"vr", "6.0"}}},
    {"Mozilla/4.0 (compatible; MSIE 5.5b1; Windows 98)",
     {{"br", "MSIE"}, {"co", "msie"}, {"os", "WIN"}, {"vr", "5.51"}}},
    {"Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)",
     {{"br", "MSIE"}, {"co", "msie"}, {"os", "NT"}, {"vr", "5.01"}}},
    {"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1) Opera 7.02 [en]",
     {{"br", "MSIE"}, {"co", "msie"}, {"os", "NT"}, {"vr", "6.0"}}},
    {"Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.2; Trident/6.0)",
     {{"br", "MSIE"}, {"co", "msie"}, {"os", "NT"}, {"vr", "10.0"}}},
    {"Mozilla/5.0 (Windows NT 10.0; WOW64; Trident/7.0; rv:11.0) like Gecko",
     {{"br", "MOZL"},
      {"co", "mozilla"},
      {"os", "NT"},
      {"vr", "Mozilla/5.0(WindowsNT10.0;WOW64;Trident/7.0;11.0)likeGecko"},
      {"ln", "other"}}},
    {"Opera/7.02 (Windows 2000; U) [ko]",
     {{"br", "OPERA"}, {"co", "msie"}, {"os", "NT"}, {"vr", "7.02"}, {"ln", "ko"}}},
    {"Opera/9.80 (X11; Linux x86_64; U; en) Presto/2.12.388 Version/12.16",
     {{"br", "OPERA"}, {"co", "msie"}, {"os", "LINUX"}, {"vr", "9.80"}, {"ln", "other"}}},
    {"Mozilla/5.0 (Windows XP; U) Opera 6.05 [en]",
     {{"br", "OPERA"},
      {"co", "msie"},
      {"os", "NT"},
      {"vr", "Mozilla/5.0 (Windows XP; U) Opera 6.05 [en]"},
      {"ln", "en"}}},
    {"Opera/6.12 (Windows 98; U) [en]", {{"br", "OPERA"}, {"co", "msie"}, {"os", "WIN"}, {"vr", "6.12"}, {"ln", "en"}}},
    {"Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.2.1) Gecko/20021130",
     {{"br", "MOZL"}, {"co", "mozilla"}, {"os", "NT"}, {"vr", "1.2.1"}, {"ln", "en"}}},
    {"Mozilla/5.0 (X11; U; Linux i686; ko-KR; rv:1.4) Gecko/20030624",
     {{"br", "MOZL"}, {"co", "mozilla"}, {"os", "LINUX"}, {"vr", "1.4"}, {"ln", "ko"}}},
    {"Mozilla/5.0 Galeon/1.2.7 (X11; Linux i686; U;) Gecko/20021203",
     {{"br", "MOZL"},
      {"co", "mozilla"},
      {"os", "LINUX"},
      {"vr", "Mozilla/5.0Galeon/1.2.7(X11;Linuxi686;U;)Gecko/20021203"},
      {"ln", "other"}}},
    {"Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.0.2) Gecko/20021120 Netscape/7.01",
     {{"br", "NS"}, {"co", "mozilla"}, {"os", "NT"}, {"ln", "other"}, {"vr", "6"}}},
    {"Mozilla/5.0 (Windows; U; Win 9x 4.90; ko-KR; rv:0.9.4) Gecko/20011128 Netscape6/6.2.1 [ko]",
     {{"br", "NS"}, {"co", "mozilla"}, {"os", "WIN"}, {"ln", "ko"}, {"vr", "6"}}},
    {"Mozilla/4.79 [en] (Windows NT 5.0; U)",
     {{"br", "NS"}, {"co", "mozilla"}, {"os", "NT"}, {"ln", "en"}, {"vr", "4"}}},
    {"Mozilla/4.7 [ko] (X11; I; Linux 2.2.14 i686)",
     {{"br", "NS"}, {"co", "mozilla"}, {"os", "LINUX"}, {"ln", "ko"}, {"vr", "4"}}},
    {"Mozilla/5.0 (compatible; Konqueror/3.1; Linux)",
     {{"br", "KONQ"}, {"co", "mozilla"}, {"os", "LINUX"}, {"vr", "3.1"}}},
    {"Mozilla/5.0 (compatible; Konqueror/3.5; FreeBSD) KHTML/3.5.10 (like Gecko)",
     {{"br", "MOZL"},
      {"co", "mozilla"},
      {"os", "OTHER"},
      {"vr", "Mozilla/5.0(compatible;Konqueror/3.5;FreeBSD)KHTML/3.5.10(likeGecko)"},
      {"ln", "other"}}},
    {"Lynx/2.8.4rel.1 libwww-FM/2.14 SSL-MM/1.4.1 OpenSSL/0.9.6c",
     {{"br", "LYNX"}, {"co", "TextBR"}, {"vr", "2.8.4rel.1"}}},
    {"w3m/0.5.3+git20230121", {{"br", "W3M"}, {"co", "TextBR"}, {"vr", "0.5.3"}}},
    {"Links (2.29; Linux 6.1.0-13-amd64 x86_64; GNU C 12.2; text)",
     {{"br", "LINKS"}, {"co", "TextBR"}, {"os", "LINUX"}, {"vr", "2.29"}}},
    {"Links (0.98; FreeBSD 4.7-RELEASE i386; 80x25)",
     {{"br", "LINKS"}, {"co", "TextBR"}, {"os", "FreeBSD"}, {"vr", "0.98"}}},
    {"ELinks/0.13.GIT (textmode; Linux 2.6.29 i686; 80x24-2)",
     {{"br", "LINKS"},
      {"co", "TextBR"},
      {"os", "LINUX"},
      {"vr", "ELinks/0.13.GIT (textmode; Linux 2.6.29 i686; 80x24-2)"}}},
};

// Today's browsers: all of them say "like Gecko" or "Gecko" and none of
// them has five fields in its first parentheses, so every one is a MOZL
// whose version is the whole text without blanks and "rv:".
const AgentCase current_cases[] = {
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36",
     {{"br", "MOZL"},
      {"co", "mozilla"},
      {"os", "NT"},
      {"vr", "Mozilla/5.0(WindowsNT10.0;Win64;x64)AppleWebKit/537.36(KHTML,likeGecko)Chrome/131.0.0.0Safari/537.36"},
      {"ln", "other"}}},
    {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36",
     {{"br", "MOZL"},
      {"co", "mozilla"},
      {"os", "OTHER"},
      {"vr",
       "Mozilla/5.0(Macintosh;IntelMacOSX10_15_7)AppleWebKit/537.36(KHTML,likeGecko)Chrome/131.0.0.0Safari/537.36"},
      {"ln", "other"}}},
    {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36",
     {{"br", "MOZL"},
      {"co", "mozilla"},
      {"os", "LINUX"},
      {"vr", "Mozilla/5.0(X11;Linuxx86_64)AppleWebKit/537.36(KHTML,likeGecko)Chrome/131.0.0.0Safari/537.36"},
      {"ln", "other"}}},
    {"Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Mobile Safari/537.36",
     {{"br", "MOZL"},
      {"co", "mozilla"},
      {"os", "LINUX"},
      {"vr", "Mozilla/5.0(Linux;Android10;K)AppleWebKit/537.36(KHTML,likeGecko)Chrome/131.0.0.0MobileSafari/537.36"},
      {"ln", "other"}}},
    {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_7 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) CriOS/131.0.6778.73 Mobile/15E148 Safari/604.1",
     {{"br", "MOZL"},
      {"co", "mozilla"},
      {"os", "OTHER"},
      {"vr",
       "Mozilla/5.0(iPhone;CPUiPhoneOS17_7likeMacOSX)AppleWebKit/605.1.15(KHTML,likeGecko)CriOS/131.0.6778.73Mobile/15E148Safari/604.1"},
      {"ln", "other"}}},
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:133.0) Gecko/20100101 Firefox/133.0",
     {{"br", "MOZL"},
      {"co", "mozilla"},
      {"os", "NT"},
      {"vr", "Mozilla/5.0(WindowsNT10.0;Win64;x64;133.0)Gecko/20100101Firefox/133.0"},
      {"ln", "other"}}},
    {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10.15; rv:133.0) Gecko/20100101 Firefox/133.0",
     {{"br", "MOZL"},
      {"co", "mozilla"},
      {"os", "OTHER"},
      {"vr", "Mozilla/5.0(Macintosh;IntelMacOSX10.15;133.0)Gecko/20100101Firefox/133.0"},
      {"ln", "other"}}},
    {"Mozilla/5.0 (X11; Linux x86_64; rv:133.0) Gecko/20100101 Firefox/133.0",
     {{"br", "MOZL"},
      {"co", "mozilla"},
      {"os", "LINUX"},
      {"vr", "Mozilla/5.0(X11;Linuxx86_64;133.0)Gecko/20100101Firefox/133.0"},
      {"ln", "other"}}},
    {"Mozilla/5.0 (Android 14; Mobile; rv:133.0) Gecko/133.0 Firefox/133.0",
     {{"br", "MOZL"},
      {"co", "mozilla"},
      {"os", "OTHER"},
      {"vr", "Mozilla/5.0(Android14;Mobile;133.0)Gecko/133.0Firefox/133.0"},
      {"ln", "other"}}},
    {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_7 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) FxiOS/133.0 Mobile/15E148 Safari/605.1.15",
     {{"br", "MOZL"},
      {"co", "mozilla"},
      {"os", "OTHER"},
      {"vr",
       "Mozilla/5.0(iPhone;CPUiPhoneOS17_7likeMacOSX)AppleWebKit/605.1.15(KHTML,likeGecko)FxiOS/133.0Mobile/15E148Safari/605.1.15"},
      {"ln", "other"}}},
    {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.2 Safari/605.1.15",
     {{"br", "MOZL"},
      {"co", "mozilla"},
      {"os", "OTHER"},
      {"vr",
       "Mozilla/5.0(Macintosh;IntelMacOSX10_15_7)AppleWebKit/605.1.15(KHTML,likeGecko)Version/18.2Safari/605.1.15"},
      {"ln", "other"}}},
    {"Mozilla/5.0 (iPhone; CPU iPhone OS 18_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.2 Mobile/15E148 Safari/604.1",
     {{"br", "MOZL"},
      {"co", "mozilla"},
      {"os", "OTHER"},
      {"vr",
       "Mozilla/5.0(iPhone;CPUiPhoneOS18_2likeMacOSX)AppleWebKit/605.1.15(KHTML,likeGecko)Version/18.2Mobile/15E148Safari/604.1"},
      {"ln", "other"}}},
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36 Edg/131.0.0.0",
     {{"br", "MOZL"},
      {"co", "mozilla"},
      {"os", "NT"},
      {"vr",
       "Mozilla/5.0(WindowsNT10.0;Win64;x64)AppleWebKit/537.36(KHTML,likeGecko)Chrome/131.0.0.0Safari/537.36Edg/131.0.0.0"},
      {"ln", "other"}}},
    {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36 Edg/131.0.0.0",
     {{"br", "MOZL"},
      {"co", "mozilla"},
      {"os", "OTHER"},
      {"vr",
       "Mozilla/5.0(Macintosh;IntelMacOSX10_15_7)AppleWebKit/537.36(KHTML,likeGecko)Chrome/131.0.0.0Safari/537.36Edg/131.0.0.0"},
      {"ln", "other"}}},
    {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36 Edg/131.0.0.0",
     {{"br", "MOZL"},
      {"co", "mozilla"},
      {"os", "LINUX"},
      {"vr",
       "Mozilla/5.0(X11;Linuxx86_64)AppleWebKit/537.36(KHTML,likeGecko)Chrome/131.0.0.0Safari/537.36Edg/131.0.0.0"},
      {"ln", "other"}}},
    {"Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Mobile Safari/537.36 EdgA/131.0.0.0",
     {{"br", "MOZL"},
      {"co", "mozilla"},
      {"os", "LINUX"},
      {"vr",
       "Mozilla/5.0(Linux;Android10;K)AppleWebKit/537.36(KHTML,likeGecko)Chrome/131.0.0.0MobileSafari/537.36EdgA/131.0.0.0"},
      {"ln", "other"}}},
    {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_7 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 EdgiOS/131.2903.68 Mobile/15E148 Safari/605.1.15",
     {{"br", "MOZL"},
      {"co", "mozilla"},
      {"os", "OTHER"},
      {"vr",
       "Mozilla/5.0(iPhone;CPUiPhoneOS17_7likeMacOSX)AppleWebKit/605.1.15(KHTML,likeGecko)Version/17.0EdgiOS/131.2903.68Mobile/15E148Safari/605.1.15"},
      {"ln", "other"}}},
};

// Versions are cut differently in each family. MSIE drops small letters, so "5.5b1" becomes
// "5.51". MOZL takes the number after "rv:" when the parentheses hold five fields, as in "(X11; U;
// Linux i686; ko-KR; rv:1.4)", which gives "1.4". NS reports a bare "4" or "6", even for
// Netscape/7.01. W3M stops before the "+", turning "0.5.3+git20230121" into "0.5.3", while LYNX
// keeps letters, as in "2.8.4rel.1".
TEST(Agentinfo, FamiliesOfTheRules)
{
    for (const AgentCase& c : family_cases) {
        // Where no version is found, the fallback tells the families apart: OPERA and LINKS keep
        // the blanks of the whole text, MOZL removes them. Platform names also depend on the rule.
        // FreeBSD is reported by LINKS but is "OTHER" under MOZL, and Windows 2000 and XP count as
        // "NT", whereas Windows 98 is "WIN".
        EXPECT_EQ(info(c.agent), c.expected) << c.agent;
    }
}

// Shows the MOZL fallback on long texts. "(Windows NT 10.0; Win64; x64; rv:133.0)" has four
// fields, so 133.0 is not picked out; the text only loses its blanks and "rv:", and that part
// becomes "(WindowsNT10.0;Win64;x64;133.0)". Chrome and Edge on one system therefore differ in
// "vr" alone. The platform depends on the words present: Android texts that mention Linux give
// "LINUX", while Firefox on Android, which does not, gives "OTHER", as do Macintosh and iPhone.
// None of these texts names a language the rule finds, so "ln" is "other".
TEST(Agentinfo, CurrentBrowsers)
{
    for (const AgentCase& c : current_cases) {
        EXPECT_EQ(info(c.agent), c.expected) << c.agent;
    }
}

// A text that fits no rule still gives a list rather than an empty one or a warning, and the empty
// text is treated in the same way.
TEST(Agentinfo, NoAgentAndUnknownAgents)
{
    // Two keys only: without a rule there is no platform, version or language to report.
    const AssocList other = {{"br", "OTHER"}, {"co", "OTHER"}};
    EXPECT_EQ(info(""), other);
    EXPECT_EQ(info("curl/8.5.0"), other);
    // Selection is case-sensitive although the version patterns are not.
    EXPECT_EQ(info("mozilla/4.0 (compatible; msie 6.0; windows nt 5.1)"), other);
}

// Choosing a rule and cutting out the version are separate steps with different treatment of case.
// In the first text "mozilla" is small but "MSIE" is not, so rule 1 is chosen and its pattern
// yields "7.0b", which becomes "7.0" once the small letters are gone.
TEST(Agentinfo, VersionPatternsIgnoreCase)
{
    // "MSIE" selects rule 1; its pattern then matches "mo" and "msie"
    // whatever their case, and the small letters go afterwards.
    EXPECT_EQ(info("mozilla/4.0 (compatible; MSIE 7.0b; Windows NT 6.0)"),
              (AssocList{{"br", "MSIE"}, {"co", "msie"}, {"os", "NT"}, {"vr", "7.0"}}));
    // "RV:" goes as well as "rv:".
    EXPECT_EQ(info("Mozilla/5.0 (X11; U; Linux i686; en-US; RV:1.7) Gecko/20040616"),
              (AssocList{{"br", "MOZL"}, {"co", "mozilla"}, {"os", "LINUX"}, {"vr", "1.7"}, {"ln", "en"}}));
}

TEST(Agentinfo, NoVersionMatchKeepsTheWholeText)
{
    // No ";" after "MSIE 6.0": the pattern fails and only the small letters
    // are dropped from the whole text.
    EXPECT_EQ(info("Mozilla/4.0 (compatible; MSIE 6.0)"),
              (AssocList{{"br", "MSIE"}, {"co", "msie"}, {"os", "OTHER"}, {"vr", "M/4.0 (; MSIE 6.0)"}}));
    // With no slash and number after the name, LYNX also falls back to the whole text, but here
    // the small letters survive, since dropping them belongs to the MSIE rule.
    EXPECT_EQ(info("Lynx"), (AssocList{{"br", "LYNX"}, {"co", "TextBR"}, {"vr", "Lynx"}}));
}

// Several platform or language words can occur in one text, and then the order of the rule's own
// checks decides, not the order in the text. The last case has "rv:0.9" in its parentheses and yet
// gets the whole text as its version, without blanks and "rv:", while its language is still read
// from "ko-KR".
TEST(Agentinfo, FirstRuleDecidesEveryKey)
{
    // Opera's platform list checks Linux before Windows; Netscape's checks
    // NT before Win before Linux.
    EXPECT_EQ(info("Opera/7.11 (Linux 2.4.20 i686; U) [en]"),
              (AssocList{{"br", "OPERA"}, {"co", "msie"}, {"os", "LINUX"}, {"vr", "7.11"}, {"ln", "en"}}));
    // The text names Win first, then Linux, then NT, and the answer is NT. Likewise "[ko]" wins
    // although "[en]" stands before it. The version is cut to "4" from "Mozilla/4.0".
    EXPECT_EQ(info("Mozilla/4.0 (Win; Linux; NT) [en] [ko]"),
              (AssocList{{"br", "NS"}, {"co", "mozilla"}, {"os", "NT"}, {"ln", "ko"}, {"vr", "4"}}));
    // A Galeon text without "Gecko" is still rule 3.
    EXPECT_EQ(info("Galeon/1.0 (X11; Linux i686; U; ko-KR; rv:0.9) x"),
              (AssocList{{"br", "MOZL"},
                         {"co", "mozilla"},
                         {"os", "LINUX"},
                         {"vr", "Galeon/1.0(X11;Linuxi686;U;ko-KR;0.9)x"},
                         {"ln", "ko"}}));
}

}  // namespace
