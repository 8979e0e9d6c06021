/*
 * Checks the escaping against a table of inputs and expected HTML, and the cutting of long texts.
 */
#include "fleet/html_text.h"

#include <gtest/gtest.h>

namespace velk::fleet {
namespace {

// Text that already looks escaped is escaped again, so "&amp;" shows as typed. The case with a NUL
// gives its length, 13, because a plain literal would end at the NUL.
TEST(HtmlText, ShowsEveryTextAsTextNeverAsMarkup) {
  struct Case {
    std::string text;
    std::string html;
  } cases[] = {
      {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
      {"PLUData failed</td><script>x()</script>",
       "PLUData failed&lt;/td&gt;&lt;script&gt;x()&lt;/script&gt;"},
      {"a\" onmouseover='b' &amp;", "a&quot; onmouseover=&#39;b&#39; &amp;amp;"},
      {"Хлеб ржаной №1", "Хлеб ржаной №1"},
      {"tab\tline\nend", "tab\tline\nend"},
      {std::string("nul\0esc\x1b del\x7f", 13) + "c1\xC2\x85", "nul\\x00esc\\x1B del\\x7Fc1\\x85"},
      {"cp1251 \xD5\xEB\xE5\xE1 stray\x80", "cp1251 \uFFFD\uFFFD\uFFFD\uFFFD stray\uFFFD"},
      {"overlong \xC0\xAF surrogate \xED\xA0\x80 cut \xE2\x82",
       "overlong \uFFFD\uFFFD surrogate \uFFFD\uFFFD\uFFFD cut \uFFFD\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlText(c.text), c.html) << c.text;
}

// Four Cyrillic letters are eight bytes, and "<" counts as one though it becomes four; a text of
// exactly the limit stays whole.
TEST(HtmlText, CutsLongTextsAtCharactersNotBytes) {
  EXPECT_EQ(HtmlText("Хлебный", 4), "Хлеб\u2026");
  EXPECT_EQ(HtmlText("<<<<", 2), "&lt;&lt;\u2026");
  EXPECT_EQ(HtmlText("abc", 3), "abc");
}

}  // namespace
}  // namespace velk::fleet
