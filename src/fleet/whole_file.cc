#include "fleet/whole_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace velk::fleet {

namespace fs = std::filesystem;

bool ReadWholeFile(const std::string& path, std::uintmax_t max_bytes, std::string* bytes,
                   std::string* error) {
  std::error_code size_error;
  const std::uintmax_t size = fs::file_size(path, size_error);
  if (size_error) {
    *error = size_error.message();
    return false;
  }
  if (size > max_bytes) {
    *error = "larger than " + std::to_string(max_bytes) + " bytes";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    *error = "read error";
    return false;
  }
  return true;
}

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string* error) {
  const fs::path target(path);
  const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".tmp");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      *error = "cannot write " + temp.string();
      std::error_code ignored;
      fs::remove(temp, ignored);
      return false;
    }
  }
  std::error_code rename_error;
  fs::rename(temp, target, rename_error);
  if (rename_error) {
    *error = "cannot replace " + path + ": " + rename_error.message();
    fs::remove(temp, rename_error);
    return false;
  }
  return true;
}

}  // namespace velk::fleet
