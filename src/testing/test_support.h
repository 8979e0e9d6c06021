// Helpers for tests: a scratch folder, file access, and operator prompts that record.
#ifndef VELKCONS_TESTING_TEST_SUPPORT_H_
#define VELKCONS_TESTING_TEST_SUPPORT_H_

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "loader/operator_prompts.h"
#include "loader/section_context.h"

namespace velk {

// A UTF-8 path of this program as the standard library's path (on Windows, a wide one).
std::filesystem::path FsPath(const std::string& utf8);

// A fresh folder under the system's temporary folder, removed with everything in it. Its path
// is UTF-8, as every path in this program.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const;
  void Write(std::string_view name, std::string_view bytes) const;
  std::string Read(std::string_view name) const;
  // The names in the folder, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::string path_;
};

// The real file system, for tests that work on real files.
inline FileSystem& Disk() { return FileSystem::Default(); }

// Whole-file access for tests; Read gives an empty string for a missing file.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);

// Records every box and question; questions get `answer`.
class RecordingPrompts : public OperatorPrompts {
 public:
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
  Answer Ask(std::string_view caption, std::string_view text) override {
    questions.push_back(std::string(caption) + "|" + std::string(text));
    return answer;
  }

  std::vector<std::string> messages;
  std::vector<std::string> questions;
  Answer answer = Answer::kNo;
};

// A section context over `link` in `dir`, with captured console streams and a sleep that only
// records.
struct SectionHarness {
  // `files` defaults to the real file system, in `dir`.
  SectionHarness(ITVelkSM& link, const TempDir& dir, FileSystem& files = FileSystem::Default());
  SectionHarness(ITVelkSM& link, const std::filesystem::path& work_dir, FileSystem& files);

  RecordingPrompts prompts;
  std::ostringstream out;
  std::ostringstream err;
  RunFlags flags;
  std::vector<int> sleeps;
  SectionContext context;
};

}  // namespace velk

#endif  // VELKCONS_TESTING_TEST_SUPPORT_H_
