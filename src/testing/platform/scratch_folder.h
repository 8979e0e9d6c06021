// Helpers for tests: a scratch folder and whole-file access.
#ifndef VELKCONS_TESTING_PLATFORM_SCRATCH_FOLDER_H_
#define VELKCONS_TESTING_PLATFORM_SCRATCH_FOLDER_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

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

}  // namespace velk

#endif  // VELKCONS_TESTING_PLATFORM_SCRATCH_FOLDER_H_
