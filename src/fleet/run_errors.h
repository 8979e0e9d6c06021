// What VelkCons's standard error says of a run, as far as a fleet's reasons need it: the line
// that said why no link opened, the last line (what an early end said), and for each section
// that ran the first line it wrote about a problem. The message boxes in between repeat in
// Russian what the lines say and are left out.
#ifndef VELKCONS_FLEET_RUN_ERRORS_H_
#define VELKCONS_FLEET_RUN_ERRORS_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace velk::fleet {

struct RunErrors {
  std::string first;
  std::string last;
  // In run order: a section's name and the first line written while it ran, or its summary
  // line ("PLUData: 15 lines read, ...") when it wrote nothing else.
  std::vector<std::pair<std::string, std::string>> sections;

  // The line of the section of that name; empty when it has none.
  std::string_view Of(std::string_view section) const;
};

// Takes the text in pieces as it is read, so that an output of any size is read in bounded
// memory; a line is kept up to its first kMaxLineBytes bytes.
class RunErrorsParser {
 public:
  static constexpr size_t kMaxLineBytes = 400;

  void Add(std::string_view bytes);
  // Takes a last line without a line end, and gives what was found.
  RunErrors Finish();

 private:
  void EndLine();

  RunErrors errors_;
  std::string line_;
  size_t line_bytes_ = 0;  // the whole line's length, kept part or not
  bool in_box_ = false;
  std::string section_first_;  // the first line since the last section line
};

RunErrors ParseRunErrors(std::string_view text);

// How much of a run's standard error is looked at: far more than any run that names its
// failures writes before the first of them.
inline constexpr size_t kMaxScannedBytes = size_t{64} << 20;

// The standard error a run left at `path`; nothing found when it cannot be read.
RunErrors ReadRunErrors(FileSystem& files, const std::string& path);

}  // namespace velk::fleet

#endif  // VELKCONS_FLEET_RUN_ERRORS_H_
