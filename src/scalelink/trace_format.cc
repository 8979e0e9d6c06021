/*
 * Turns single values into the text of a trace line: strings are quoted and escaped, numbers are
 * decimal, and label layouts are shortened by run lengths. The functions keep no state, so equal
 * values give equal text.
 */
#include "scalelink/trace_format.h"

#include <cstdio>

#include "platform/code_page.h"

namespace velk {

std::string TraceText(const std::u16string& text) {
  std::string out = "\"";
  for (char c : Utf16ToUtf8(text)) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Where char is signed, UTF-8 bytes from 0x80 up are negative; without the cast they would
        // count as control characters and be escaped.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string TraceBool(TOLEBOOL value) {
  if (value == kOleTrue) return "true";
  if (value == kOleFalse) return "false";
  return std::to_string(value);
}

std::string TraceInt(int32_t value) { return std::to_string(value); }

std::string TraceLayout(const LabelLayout& layout) {
  std::string out = "[" + std::to_string(layout.size()) + ":";
  for (size_t i = 0; i < layout.size();) {
    // Counts the equal values from i on, then steps over them: 5, 0, 0, 0 is written as 5,0*3.
    size_t run = 1;
    while (i + run < layout.size() && layout[i + run] == layout[i]) ++run;
    if (i > 0) out += ',';
    out += std::to_string(layout[i]);
    if (run > 1) out += "*" + std::to_string(run);
    i += run;
  }
  out += ']';
  return out;
}

}  // namespace velk
