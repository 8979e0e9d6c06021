#include "platform/code_page.h"

#include <array>
#include <cstdint>

namespace velk {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1251 bytes 0x80-0xFF. The code page leaves 0x98 unassigned; it maps to U+0098 so that
// every byte survives a round trip.
constexpr std::array<char16_t, 128> kHighBytes = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  //
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  //
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  //
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  //
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  //
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  //
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  //
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  //
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  //
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  //
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  //
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Reverse lookup over one 256-character block of UTF-16: the byte for each character, 0 where
// the block's character has none.
constexpr std::array<uint8_t, 256> MakeReverseBlock(char16_t block_start) {
  std::array<uint8_t, 256> block{};
  for (size_t i = 0; i < kHighBytes.size(); ++i) {
    const char16_t c = kHighBytes[i];
    if (c >= block_start && c - block_start < 256) {
      block[c - block_start] = static_cast<uint8_t>(0x80 + i);
    }
  }
  return block;
}

constexpr std::array<uint8_t, 256> kFromLatin1 = MakeReverseBlock(0x0000);
constexpr std::array<uint8_t, 256> kFromCyrillic = MakeReverseBlock(0x0400);
constexpr std::array<uint8_t, 256> kFromPunctuation = MakeReverseBlock(0x2000);
constexpr std::array<uint8_t, 256> kFromLetterlike = MakeReverseBlock(0x2100);

// Every byte's character, so that converting a text is one lookup per byte.
constexpr std::array<char16_t, 256> kByteChars = [] {
  std::array<char16_t, 256> chars{};
  for (size_t i = 0; i < chars.size(); ++i) {
    chars[i] = i < 0x80 ? static_cast<char16_t>(i) : kHighBytes[i - 0x80];
  }
  return chars;
}();

char16_t ByteToChar(unsigned char byte) { return kByteChars[byte]; }

char CharToByte(char32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  uint8_t byte = 0;
  switch (c >> 8) {
    case 0x00:
      byte = kFromLatin1[c & 0xFF];
      break;
    case 0x04:
      byte = kFromCyrillic[c & 0xFF];
      break;
    case 0x20:
      byte = kFromPunctuation[c & 0xFF];
      break;
    case 0x21:
      byte = kFromLetterlike[c & 0xFF];
      break;
    default:
      break;
  }
  return byte == 0 ? '?' : static_cast<char>(byte);
}

// Calls emit(code point) for each character; an invalid sequence gives one U+FFFD for its
// maximal valid prefix (or for a single bad byte), and decoding resumes after it. False when
// there was an invalid sequence.
template <typename Emit>
bool DecodeUtf8(std::string_view text, Emit emit) {
  const size_t n = text.size();
  bool all_valid = true;
  size_t i = 0;
  while (i < n) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      emit(static_cast<char32_t>(lead));
      ++i;
      continue;
    }
    int length = 0;
    char32_t cp = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      cp = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;   // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      cp = lead & 0x07;
      if (lead == 0xF0) low = 0x90;   // no overlong forms
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      emit(kReplacement);
      all_valid = false;
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool valid = true;
    for (int k = 1; k < length; ++k, ++j) {
      if (j >= n) {
        valid = false;
        break;
      }
      const auto c = static_cast<unsigned char>(text[j]);
      if (c < low || c > high) {
        valid = false;
        break;
      }
      low = 0x80;
      high = 0xBF;
      cp = (cp << 6) | (c & 0x3F);
    }
    emit(valid ? cp : kReplacement);
    all_valid = all_valid && valid;
    i = j;
  }
  return all_valid;
}

// Calls emit(code point) for each character; a lone surrogate gives U+FFFD.
template <typename Emit>
void DecodeUtf16(std::u16string_view text, Emit emit) {
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      emit(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      emit(kReplacement);
    } else {
      emit(static_cast<char32_t>(c));
    }
  }
}

// Writes the UTF-8 form of `cp` at `to`; returns the position after it.
char* PutUtf8(char32_t cp, char* to) {
  if (cp < 0x80) {
    *to++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *to++ = static_cast<char>(0xC0 | (cp >> 6));
    *to++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *to++ = static_cast<char>(0xE0 | (cp >> 12));
    *to++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *to++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *to++ = static_cast<char>(0xF0 | (cp >> 18));
    *to++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *to++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *to++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return to;
}

void AppendUtf8(char32_t cp, std::string* out) {
  char bytes[4];
  out->append(bytes, static_cast<size_t>(PutUtf8(cp, bytes) - bytes));
}

// Writes the UTF-16 form of `cp` at `to`; returns the position after it.
char16_t* PutUtf16(char32_t cp, char16_t* to) {
  if (cp < 0x10000) {
    *to++ = static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    *to++ = static_cast<char16_t>(0xD800 + (cp >> 10));
    *to++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
  return to;
}

}  // namespace

std::u16string Cp1251ToUtf16(std::string_view text) {
  std::u16string out(text.size(), u'\0');
  char16_t* to = out.data();
  for (const char c : text) *to++ = ByteToChar(static_cast<unsigned char>(c));
  return out;
}

// The conversions below write through a pointer into a string sized for the longest result and
// cut it to what was written: a push_back per character costs more than the conversion itself.

std::string Utf16ToCp1251(std::u16string_view text) {
  std::string out(text.size(), '\0');
  char* to = out.data();
  DecodeUtf16(text, [&to](char32_t cp) { *to++ = CharToByte(cp); });
  out.resize(static_cast<size_t>(to - out.data()));
  return out;
}

std::string Cp1251ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) AppendUtf8(ByteToChar(static_cast<unsigned char>(c)), &out);
  return out;
}

std::string Utf8ToCp1251(std::string_view text) {
  std::string out(text.size(), '\0');
  char* to = out.data();
  DecodeUtf8(text, [&to](char32_t cp) { *to++ = CharToByte(cp); });
  out.resize(static_cast<size_t>(to - out.data()));
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  ValidUtf8ToUtf16(text, &out);
  return out;
}

bool ValidUtf8ToUtf16(std::string_view text, std::u16string* out) {
  // Every UTF-8 sequence gives at most as many UTF-16 units as it has bytes.
  out->assign(text.size(), u'\0');
  char16_t* to = out->data();
  const bool valid = DecodeUtf8(text, [&to](char32_t cp) { to = PutUtf16(cp, to); });
  out->resize(static_cast<size_t>(to - out->data()));
  return valid;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  AppendUtf16AsUtf8(text, &out);
  return out;
}

void AppendUtf16AsUtf8(std::u16string_view text, std::string* out) {
  // A UTF-16 unit takes at most 3 bytes of UTF-8 (a surrogate pair 4 for its 2).
  const size_t start = out->size();
  out->resize(start + text.size() * 3);
  char* const begin = out->data() + start;
  char* to = begin;
  DecodeUtf16(text, [&to](char32_t cp) { to = PutUtf8(cp, to); });
  out->resize(start + static_cast<size_t>(to - begin));
}

}  // namespace velk
