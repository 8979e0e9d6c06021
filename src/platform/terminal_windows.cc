/*
 * Makes the standard streams carry UTF-8 on Windows and answers the terminal and debugger
 * questions. SetUpStandardStreams gives a console stream a ConsoleBuffer and puts a redirected one
 * into binary mode. Text written to such a stream gathers in buffer_ until it is full or flushed;
 * Drain then has ConsoleText cut it into pieces, each either a line to erase or text to write as
 * UTF-16.
 */
#include "platform/terminal.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>

#include "platform/console_text.h"
#include "platform/wide_text.h"

namespace velk {
namespace {

// GetStdHandle gives null when the process has no such handle and INVALID_HANDLE_VALUE on failure;
// for a file or a pipe GetConsoleMode fails, which is what tells them from a console.
bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

// Blanks from the cursor to the end of its line; the cursor stays.
void EraseLine(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console, &info)) return;
  // In a buffer 120 cells wide with the cursor at column 30, this is 90 cells, the last column
  // included.
  const DWORD count = static_cast<DWORD>(info.dwSize.X - info.dwCursorPosition.X);
  DWORD done = 0;
  FillConsoleOutputCharacterW(console, L' ', count, info.dwCursorPosition, &done);
  FillConsoleOutputAttribute(console, info.wAttributes, count, info.dwCursorPosition, &done);
}

// A stream buffer that writes UTF-8 text to a console as UTF-16.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {
    setp(buffer_, buffer_ + sizeof buffer_);
  }

 protected:
  // Runs when the buffer is full. Drain has to come first: it resets the put area, which makes
  // room for `c`. With eof there is no character to store, and not_eof turns it into a value that
  // does not read as failure.
  int_type overflow(int_type c) override {
    Drain();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override {
    Drain();
    return 0;
  }

 private:
  void Drain() {
    const std::string_view bytes(pbase(), static_cast<size_t>(pptr() - pbase()));
    for (const ConsoleText::Piece& piece : text_.Take(bytes)) {
      if (piece.erase_line) {
        EraseLine(console_);
        continue;
      }
      const std::wstring wide = WideFromUtf8(piece.text);
      DWORD written = 0;
      WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    }
    // The put area is reset only after the loop, since `bytes` is a view into buffer_.
    setp(buffer_, buffer_ + sizeof buffer_);
  }

  HANDLE console_;
  ConsoleText text_;
  char buffer_[4096];
};

void SetUp(DWORD which, FILE* file, std::ostream& stream) {
  HANDLE handle = GetStdHandle(which);
  if (IsConsole(handle)) {
    // Lives as long as the stream it serves: to the end of the process.
    stream.rdbuf(new ConsoleBuffer(handle));
  } else {
    // In text mode the C runtime would write each "\n" to a file or pipe as "\r\n".
    _setmode(_fileno(file), _O_BINARY);
  }
}

}  // namespace

void SetUpStandardStreams() {
  SetUp(STD_OUTPUT_HANDLE, stdout, std::cout);
  SetUp(STD_ERROR_HANDLE, stderr, std::cerr);
}

bool StdinIsTerminal() { return IsConsole(GetStdHandle(STD_INPUT_HANDLE)); }
bool StderrIsTerminal() { return IsConsole(GetStdHandle(STD_ERROR_HANDLE)); }

bool DebuggerAttached() { return IsDebuggerPresent() != 0; }

void BreakIntoDebugger() { DebugBreak(); }

}  // namespace velk
