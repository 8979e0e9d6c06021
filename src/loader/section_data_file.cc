/*
 * Takes one data file from opening to closing for an upload section. Open sets up the reader and
 * the progress line, Next moves both on, and bad fields are reported and counted here, while the
 * section's flags are left to the caller.
 */
#include "loader/section_data_file.h"

#include "loader/text_rules.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace velk {

SectionDataFile::SectionDataFile(SectionContext& context, std::string_view name, size_t max_piece)
    : context_(context),
      name_(Cp1251ToUtf8(name)),
      path_(JoinWorkPath(context.work_dir, name)),
      max_piece_(max_piece) {}

DataFileOpening SectionDataFile::Open() {
  if (!FileExists(context_.files, path_)) return DataFileOpening::kAbsent;
  open_error_ = context_.files.OpenRead(path_, &file_);
  if (!open_error_.ok()) return DataFileOpening::kCannotOpen;
  FileInfo info;
  context_.files.Stat(path_, &info);
  reader_.emplace(*file_, max_piece_);
  progress_.emplace(context_.err, context_.show_progress, name_, info.size);
  return DataFileOpening::kOpened;
}

bool SectionDataFile::Next() {
  // Before a successful Open and after Close this is simply the end of the data.
  if (!file_ || !reader_->Next()) return false;
  ++lines_done_;
  progress_->Update(lines_done_, reader_->offset());
  return true;
}

std::optional<int32_t> SectionDataFile::IntField(std::string_view text, int number,
                                                 std::string_view what) {
  std::optional<int32_t> value = TextToInt(text);
  if (value) return value;
  Report("field " + std::to_string(number) + " (" + std::string(what) +
         ") is not a 32-bit integer: " + QuoteFileText(text) + "; line skipped");
  // NoteSkippedLines later turns this count into the section's error flag.
  ++skipped_lines_;
  return std::nullopt;
}

void SectionDataFile::Report(int64_t line_number, std::string_view message) {
  // Without this the message would run on from the progress text.
  if (progress_) progress_->Clear();
  context_.err << name_ << " line " << line_number << ": " << message << "\n" << std::flush;
}

void SectionDataFile::Close() {
  if (progress_) progress_->Clear();
  progress_.reset();
  // The reader works on *file_, so it has to go before the file does.
  reader_.reset();
  file_.reset();
}

std::string QuoteFileText(std::string_view text) {
  std::string utf8 = Cp1251ToUtf8(text);
  std::string quoted = "\"";
  // Works on the UTF-8 bytes: a tab becomes \x09 and a quote \", while bytes from 0x80 up pass
  // unchanged, which keeps multibyte characters whole.
  for (char c : utf8) {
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
