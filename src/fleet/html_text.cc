/*
 * Turns bytes of any kind into HTML text, one character at a time. Utf8Length says how many bytes
 * at a position form a valid character, and AppendHtml then escapes, replaces or copies just
 * those, so neither a cut nor a bad byte splits a character.
 */
#include "fleet/html_text.h"

#include <cstdint>
#include <cstdio>

namespace velk::fleet {
namespace {

// The length of the UTF-8 sequence at `text[pos]`, or 0 when it is none (a stray continuation
// byte, an overlong form, a surrogate, beyond U+10FFFF or cut short).
size_t Utf8Length(std::string_view text, size_t pos) {
  // char may be signed; without the cast, bytes from 0x80 up would be negative and pass as ASCII
  // below.
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(pos);
  size_t length = 0;
  uint32_t code = 0;
  uint32_t least = 0;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  // Checked before the loop, which then stays inside the text.
  if (pos + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(pos + i) & 0x3F);
  }
  // `least` catches overlong forms: C0 AF decodes to 0x2F, below the 0x80 that two bytes must
  // reach.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

void AppendHtml(std::string* html, std::string_view text, size_t max_chars) {
  size_t chars = 0;
  for (size_t pos = 0; pos < text.size();) {
    // Tested only when another character follows, so a text of exactly max_chars gets no "…". An
    // escape or a bad byte counts as one.
    if (chars++ == max_chars) {
      *html += "\u2026";
      return;
    }
    const char c = text[pos];
    const size_t length = Utf8Length(text, pos);
    if (length == 0) {
      *html += "\uFFFD";
      // Moves on by a single byte, so ED A0 80 yields three U+FFFD.
      ++pos;
      continue;
    }
    const auto code = static_cast<uint8_t>(c);
    // C1 controls are C2 80 to C2 9F; C2 A0, the no-break space, is copied.
    const bool c1 = length == 2 && code == 0xC2 && static_cast<uint8_t>(text[pos + 1]) < 0xA0;
    if ((code < 0x20 && c != '\t' && c != '\n') || code == 0x7F || c1) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X",
                    c1 ? static_cast<uint8_t>(text[pos + 1]) : code);
      *html += escaped;
    } else if (c == '&') {
      *html += "&amp;";
    } else if (c == '<') {
      *html += "&lt;";
    } else if (c == '>') {
      *html += "&gt;";
    } else if (c == '"') {
      *html += "&quot;";
    } else if (c == '\'') {
      *html += "&#39;";
    } else {
      html->append(text.substr(pos, length));
    }
    pos += length;
  }
}

std::string HtmlText(std::string_view text, size_t max_chars) {
  std::string html;
  AppendHtml(&html, text, max_chars);
  return html;
}

}  // namespace velk::fleet
