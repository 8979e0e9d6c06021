// A progress line for long uploads: one line on a terminal, rewritten in place with the lines
// done and the share of the file read, and wiped when the upload ends or another line must be
// written. When standard error is not a terminal it writes nothing at all.
#ifndef VELKCONS_LOADER_FRAME_UPLOAD_PROGRESS_H_
#define VELKCONS_LOADER_FRAME_UPLOAD_PROGRESS_H_

#include <cstdint>
#include <ostream>
#include <string>

namespace velk {

class UploadProgress {
 public:
  // `label` starts the line (the file's name); `total_bytes` is the file's size, 0 if unknown.
  UploadProgress(std::ostream& terminal, bool enabled, std::string label, uint64_t total_bytes);
  ~UploadProgress() { Clear(); }
  UploadProgress(const UploadProgress&) = delete;
  UploadProgress& operator=(const UploadProgress&) = delete;

  // Redraws the line now and then: when the percentage changes, and every few lines.
  void Update(int64_t lines_done, uint64_t bytes_done);
  // Wipes the line, so that the next output starts on a clean line.
  void Clear();

 private:
  std::ostream& terminal_;
  bool enabled_;
  std::string label_;
  uint64_t total_bytes_;
  int last_percent_ = -1;
  size_t shown_chars_ = 0;
};

}  // namespace velk

#endif  // VELKCONS_LOADER_FRAME_UPLOAD_PROGRESS_H_
