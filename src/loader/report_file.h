// A report file that is known to be on disk once Commit succeeds. The totals report is the
// store's only copy of the sales once the scale clears its totals, so every way a write can
// fail (a full disk, an I/O error, a file that cannot be synced) must be seen before that.
#ifndef VELKCONS_LOADER_REPORT_FILE_H_
#define VELKCONS_LOADER_REPORT_FILE_H_

#include <string>
#include <string_view>

namespace velk {

class ReportFile {
 public:
  ReportFile() = default;
  // Closes without syncing when still open.
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // Creates the file, or empties an existing one. False when it cannot be opened.
  bool Open(const std::string& path);

  // Appends bytes exactly as given. False once any write has failed; error() tells why.
  bool Write(std::string_view bytes);

  // Writes out what is buffered, syncs the file and the folder that holds its name to disk and
  // closes it. False when this or any earlier step failed; the file is closed either way.
  bool Commit();

  // Which step failed first and the system's reason, as in "sync: Invalid argument".
  const std::string& error() const { return error_; }

 private:
  bool Drain();
  bool Fail(std::string_view step);

  std::string directory_;
  int fd_ = -1;
  std::string buffer_;
  std::string error_;
};

}  // namespace velk

#endif  // VELKCONS_LOADER_REPORT_FILE_H_
