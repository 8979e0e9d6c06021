/*
 * Feeds an upload section the lines of its file and turns what goes wrong with a line into
 * messages on standard error. A line passes from the reader through Read into current_, either
 * straight or by way of the queue that Peek fills. Counting, the UTF-8 check and the messages wait
 * until Next gives the line, so looking ahead shows nothing. Messages about single lines go
 * through Say, whose settle callback can halt the object; Next and Peek then give nothing more.
 * Open must have returned kOpened before lines can be read.
 */
#include "loader/frame/data_file.h"

#include "loader/frame/text_rules.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace velk {

DataFile::DataFile(SectionContext& context, std::string_view name, size_t max_piece)
    : context_(context),
      name_(Cp1251ToUtf8(name)),
      path_(JoinWorkPath(context.work_dir, name)),
      max_piece_(max_piece) {}

DataFileOpening DataFile::Open() {
  if (!FileExists(context_.files, path_)) return DataFileOpening::kAbsent;
  open_error_ = context_.files.OpenRead(path_, &file_);
  if (!open_error_.ok()) return DataFileOpening::kCannotOpen;
  FileInfo info;
  context_.files.Stat(path_, &info);
  reader_.emplace(*file_, max_piece_);
  progress_.emplace(context_.err, context_.show_progress, name_, info.size);
  return DataFileOpening::kOpened;
}

bool DataFile::Read(Line* line) {
  // Peek may meet the end of the data while lines still wait in the queue. That is noted here
  // apart from ended_, which is set only when Next itself runs out.
  if (reader_done_ || !reader_->Next()) {
    reader_done_ = true;
    return false;
  }
  // The reader's view lasts only until its next call, so the text is copied; queued lines need
  // their own.
  line->text.assign(reader_->line());
  line->number = reader_->line_number();
  line->cut = reader_->cut();
  line->continued = reader_->continued();
  line->offset = reader_->offset();
  return true;
}

bool DataFile::Peek(size_t ahead, std::string_view* line, int64_t* line_number) {
  if (!file_ || ended_ || halted_ || ahead == 0) return false;
  while (ahead_.size() < ahead) {
    // The entry is filled in place and taken off again at the end of the data, so the queue holds
    // real lines only. With two lines left, Peek(3) queues both and returns false, and Next still
    // gives them.
    if (!Read(&ahead_.emplace_back())) {
      ahead_.pop_back();
      return false;
    }
  }
  *line = ahead_[ahead - 1].text;
  *line_number = ahead_[ahead - 1].number;
  return true;
}

bool DataFile::Next() {
  if (!file_ || ended_ || halted_) return false;
  bool got = false;
  if (!ahead_.empty()) {
    // The previous line's text moves into the entry that is dropped next, so views taken from
    // line() end here.
    std::swap(current_, ahead_.front());
    ahead_.pop_front();
    got = true;
  } else {
    got = Read(&current_);
  }
  if (!got) {
    ended_ = true;
    current_.number = reader_->line_number();
    if (const Status& error = reader_->read_error(); !error.ok()) {
      // Recorded before Say, so that the failure counts even when its message is held back.
      read_failed_ = true;
      context_.result.upload.file_unread = true;
      Say(line_number(),
          " cannot be read (" + error.Message() + "); it and the rest of the file are not loaded");
      return false;
    }
    // The data rules leave these lines unread; the operator hears of them.
    if (const int64_t rest = reader_->lines_not_read(); rest > 0) {
      Say(line_number(),
          " ends the data; " + std::to_string(rest) +
              (rest == 1 ? " further line is not loaded" : " further lines are not loaded"));
    }
    return false;
  }
  ++lines_done_;
  progress_->Update(lines_done_, current_.offset);
  const bool had_non_ascii = utf8_.non_ascii();
  utf8_.Add(current_.text);
  // A cut piece gets no line end here: a UTF-8 character split between two pieces must reach the
  // sniffer with its bytes adjacent.
  if (!current_.cut) utf8_.Add("\n");
  if (!had_non_ascii && utf8_.non_ascii()) first_non_ascii_line_ = line_number();
  // Once per long line, before whatever its rest may cause.
  if (current_.cut && !current_.continued) {
    // When the settle refuses, Next returns false and the long line is not given.
    return Say(line_number(), " is longer than " + std::to_string(max_piece_) +
                                  " characters; the rest is read as a line of its own");
  }
  return true;
}

bool DataFile::Say(int64_t line_number, std::string_view text) {
  if (halted_) return false;
  // The settle runs before the progress line is cleared and this message written, because it may
  // have messages of its own to put out. A refusal is final: halted_ is never reset.
  if (settle_ && !settle_(line_number)) {
    halted_ = true;
    return false;
  }
  if (progress_) progress_->Clear();
  context_.err << name_ << " line " << line_number << text << "\n" << std::flush;
  return true;
}

std::optional<int32_t> DataFile::IntField(std::string_view text, int number,
                                          std::string_view what) {
  std::optional<int32_t> value = TextToInt(text);
  if (value) return value;
  // A message held back leaves the line uncounted, here and in the section's result.
  if (!Skip("field " + std::to_string(number) + " (" + std::string(what) +
            ") is not a 32-bit integer: " + QuoteFileText(text))) {
    return std::nullopt;
  }
  ++skipped_lines_;
  // A cut line's end is not the line's end: only a whole line can lack its last delimiter.
  const std::string_view line = current_.text;
  const size_t last = line.rfind(delimiter_);
  std::string_view rest = last == std::string_view::npos ? line : line.substr(last + 1);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
  // With ";" as delimiter, "12;300" leaves the rest "300", which explains an empty field; "12;300;
  // " leaves nothing once the blanks are trimmed, so no second message follows.
  if (text.empty() && !rest.empty() && !current_.cut && !current_.continued) {
    Report("the line ends in " + QuoteFileText(rest) + " without the delimiter " +
           QuoteFileText(std::string(1, delimiter_)) +
           " after it: every field ends with one, the last one too");
  }
  return std::nullopt;
}

bool DataFile::Report(int64_t line_number, std::string_view message) {
  return Say(line_number, ": " + std::string(message));
}

bool DataFile::Skip(const std::string& reason) {
  if (!Report(reason + "; line skipped")) return false;
  context_.result.upload.AddSkipped(line_number(), reason);
  return true;
}

void DataFile::Close() {
  if (progress_) progress_->Clear();
  // Every line's own messages are out by now: this one follows them, whatever was in flight.
  if (ended_ && !read_failed_ && !halted_ && utf8_.IsUtf8() && !utf8_named_) {
    utf8_named_ = true;
    context_.err << name_ << " line " << first_non_ascii_line_
                 << ": the file is UTF-8, not the Windows-1251 the scale reads; its texts are "
                    "loaded byte for byte and show on the scale as other characters\n"
                 << name_ << ": to convert it: iconv -f UTF-8 -t WINDOWS-1251 " << name_ << " > "
                 << name_
                 << ".1251, then put that file in its place; or save it in an editor with the "
                    "encoding Windows-1251 (Cyrillic)\n"
                 << std::flush;
  }
  progress_.reset();
  // The reader works on the stream that file_ owns, so it goes first.
  reader_.reset();
  file_.reset();
}

std::string QuoteFileText(std::string_view text) {
  std::string utf8 = Cp1251ToUtf8(text);
  std::string quoted = "\"";
  for (char c : utf8) {
    // Unsigned, because with a signed char the bytes of Cyrillic letters would be negative and
    // pass for control characters. A tab, 0x09, comes out as \x09.
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0xF];
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

}  // namespace velk
