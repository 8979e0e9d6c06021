/*
 * Gives tests real files and a section context to work with. A TempDir creates its folder when
 * constructed and removes it when destroyed, and its accessors turn names into paths there for the
 * whole-file helpers. SectionHarness wires a context to its own prompts, streams and sleep log.
 */
#include "testing/test_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/paths.h"

namespace velk {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velk-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so pattern holds the real folder name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Passing an error code keeps these filesystem calls from throwing out of the destructor over a
  // failed removal.
  std::error_code ignored;
  // Give back write permission that a test took away, so that everything can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(std::string_view name) const {
  return JoinWorkPath(path_, name).string();
}
void TempDir::Write(std::string_view name, std::string_view bytes) const {
  WriteFileBytes(File(name), bytes);
}
std::string TempDir::Read(std::string_view name) const { return ReadFileBytes(File(name)); }

std::vector<std::string> TempDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  // Creates the parent folders first, so a name such as "a/b.txt" works in a fresh folder.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

SectionHarness::SectionHarness(ITVelkSM& link, const TempDir& dir, FileSystem& files)
    : SectionHarness(link, std::filesystem::path(dir.path()), files) {}

// The context is declared last, so the members it is built from already exist. The sleep callback
// holds this, so the harness must stay where it was constructed.
SectionHarness::SectionHarness(ITVelkSM& link, const std::filesystem::path& work_dir,
                               FileSystem& files)
    : context{
          link,  prompts,  out,   err,
          files, work_dir, flags, [this](int milliseconds) {
                sleeps.push_back(milliseconds); }} {}

}  // namespace velk
