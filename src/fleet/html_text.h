// Text from files a store can write (scale names, hosts, paths, causes), put into HTML so that
// it shows as text and never as markup.
#ifndef VELKCONS_FLEET_HTML_TEXT_H_
#define VELKCONS_FLEET_HTML_TEXT_H_

#include <string>
#include <string_view>

namespace velk::fleet {

// Appends `text` to `html` fit for an element's content or a quoted attribute's value: & < > "
// and ' as character references, a control character (C0 but tab and line feed, DEL, C1) as
// "\xNN" so that it shows, and bytes that are no UTF-8 as U+FFFD. At most `max_chars`
// characters of `text` go in; a longer one ends with "…".
void AppendHtml(std::string* html, std::string_view text, size_t max_chars = std::string::npos);

std::string HtmlText(std::string_view text, size_t max_chars = std::string::npos);

}  // namespace velk::fleet

#endif  // VELKCONS_FLEET_HTML_TEXT_H_
