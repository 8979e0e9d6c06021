#include "platform/temporary_name.h"

#include <string>

namespace velk {
namespace {

std::u8string Prefix(const std::filesystem::path& target) {
  return u8"." + target.filename().u8string() + u8".tmp.";
}

}  // namespace

std::filesystem::path TemporaryPath(const std::filesystem::path& target, uint32_t process_id) {
  const std::string id = std::to_string(process_id);
  return target.parent_path() / (Prefix(target) + std::u8string(id.begin(), id.end()));
}

std::optional<uint32_t> TemporaryOwner(const std::filesystem::path& target,
                                       const std::filesystem::path& name) {
  const std::u8string prefix = Prefix(target);
  const std::u8string text = name.u8string();
  if (!text.starts_with(prefix)) return std::nullopt;
  const std::u8string_view digits = std::u8string_view(text).substr(prefix.size());
  // Nine digits at most: every process id fits, and so does the value.
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  uint32_t id = 0;
  for (char8_t c : digits) {
    if (c < u8'0' || c > u8'9') return std::nullopt;
    id = id * 10 + static_cast<uint32_t>(c - u8'0');
  }
  return id;
}

}  // namespace velk
