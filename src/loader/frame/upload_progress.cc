#include "loader/frame/upload_progress.h"

#include <algorithm>
#include <utility>

namespace velk {
namespace {

// Redraw at least this often, so that a file of unknown size still shows its count moving.
constexpr int64_t kRedrawLines = 100;

}  // namespace

UploadProgress::UploadProgress(std::ostream& terminal, bool enabled, std::string label,
                               uint64_t total_bytes)
    : terminal_(terminal), enabled_(enabled), label_(std::move(label)), total_bytes_(total_bytes) {}

void UploadProgress::Update(int64_t lines_done, uint64_t bytes_done) {
  if (!enabled_) return;
  int percent = -1;
  if (total_bytes_ > 0) {
    percent = static_cast<int>(std::min<uint64_t>(bytes_done, total_bytes_) * 100 / total_bytes_);
  }
  if (percent == last_percent_ && lines_done % kRedrawLines != 0) return;
  last_percent_ = percent;
  std::string text = label_ + ": " + std::to_string(lines_done) + " lines";
  if (percent >= 0) text += ", " + std::to_string(percent) + "%";
  // Blanks wipe what a longer earlier text left behind.
  size_t width = std::max(text.size(), shown_chars_);
  text.resize(width, ' ');
  terminal_ << '\r' << text << std::flush;
  shown_chars_ = width;
}

void UploadProgress::Clear() {
  if (!enabled_ || shown_chars_ == 0) return;
  terminal_ << '\r' << std::string(shown_chars_, ' ') << '\r' << std::flush;
  shown_chars_ = 0;
  // Force a redraw at the next update.
  last_percent_ = -2;
}

}  // namespace velk
