// Tells a data file written as UTF-8 from the Windows-1251 text the scale takes. The loader
// passes a file's bytes on as they are, so a UTF-8 file reaches the scale as other characters;
// Windows-1251 text with Cyrillic letters is almost never valid UTF-8, so a file that is valid
// UTF-8 and holds non-ASCII bytes was written as UTF-8.
#ifndef VELKCONS_LOADER_FRAME_UTF8_SNIFFER_H_
#define VELKCONS_LOADER_FRAME_UTF8_SNIFFER_H_

#include <cstdint>
#include <string_view>

namespace velk {

class Utf8Sniffer {
 public:
  // Takes the next bytes of the file: a sequence may run on from one call into the next.
  void Add(std::string_view bytes);
  // Every byte so far forms valid UTF-8, ended at a character boundary, and some are not ASCII.
  bool IsUtf8() const { return valid_ && non_ascii_ && need_ == 0; }
  bool non_ascii() const { return non_ascii_; }

 private:
  bool valid_ = true;
  bool non_ascii_ = false;
  int need_ = 0;  // continuation bytes still to come
  // The range the next continuation byte must fall in; narrower after some leading bytes, so
  // that overlong forms, surrogates and values past U+10FFFF are refused.
  unsigned char low_ = 0x80;
  unsigned char high_ = 0xBF;
};

}  // namespace velk

#endif  // VELKCONS_LOADER_FRAME_UTF8_SNIFFER_H_
