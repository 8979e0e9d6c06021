/*
 * Gives each test a folder of its own with a random name and removes it when the object goes.
 * Paths are held as UTF-8 text and turned into library paths by FsPath at each use; File joins a
 * name to the folder, and Write and Read work through it.
 */
#include "testing/platform/scratch_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/paths.h"

namespace velk {

std::filesystem::path FsPath(const std::string& utf8) {
  // Going through u8string tells the library that the bytes are UTF-8; a plain string would be
  // read in the system's own narrow encoding on Windows.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

TempDir::TempDir() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate =
        base / ("velk-" + std::to_string(random() % 1000000000));
    std::error_code error;
    // False for a name already taken as well as for an error, so a folder of another run is never
    // adopted; the next random name is tried, up to 100 times.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = PathText(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a folder under " + PathText(base));
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Give back write permission that a test took away, so that everything can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(FsPath(path_), ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // A folder gets its permissions back before the iterator steps into it, so the walk can go on
    // below it.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(FsPath(path_), ignored);
}

std::string TempDir::File(std::string_view name) const {
  return PathText(JoinWorkPath(FsPath(path_), name));
}
void TempDir::Write(std::string_view name, std::string_view bytes) const {
  WriteFileBytes(File(name), bytes);
}
std::string TempDir::Read(std::string_view name) const { return ReadFileBytes(File(name)); }

std::vector<std::string> TempDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(FsPath(path_))) {
    names.push_back(PathText(entry.path().filename()));
  }
  // The directory iterator gives no fixed order, so sorting lets tests compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::filesystem::create_directories(FsPath(path).parent_path());
  // Binary mode keeps line ends as given, so "\r\n" isn't altered on Windows.
  std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace velk
