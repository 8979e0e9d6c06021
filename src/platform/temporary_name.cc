#include "platform/temporary_name.h"

#include <string>

namespace velk {
namespace {

// The digits of any 32-bit process id.
constexpr size_t kMaxIdDigits = 10;
constexpr std::u8string_view kTail = u8".tmp.";
constexpr size_t kHashDigits = 16;

// FNV-1a: stable across builds and systems, so that every program finds the same temporaries.
uint64_t NameHash(std::u8string_view name) {
  uint64_t hash = 14695981039346656037u;
  for (char8_t c : name) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 1099511628211u;
  }
  return hash;
}

std::u8string Prefix(const std::filesystem::path& target) {
  const std::u8string name = target.filename().u8string();
  constexpr size_t kMaxPrefix = kMaxNameBytes - kMaxIdDigits;
  if (1 + name.size() + kTail.size() <= kMaxPrefix) return u8"." + name + std::u8string(kTail);
  size_t keep = kMaxPrefix - 1 - 1 - kHashDigits - kTail.size();
  // Cut before a character, never inside one: Windows must take the name as UTF-16.
  while (keep > 0 && (static_cast<uint8_t>(name[keep]) & 0xC0) == 0x80) --keep;
  std::u8string prefix = u8"." + name.substr(0, keep) + u8"~";
  uint64_t hash = NameHash(name);
  for (size_t i = 0; i < kHashDigits; ++i) {
    prefix += u8"0123456789abcdef"[(hash >> 60) & 0xF];
    hash <<= 4;
  }
  return prefix + std::u8string(kTail);
}

}  // namespace

std::filesystem::path TemporaryPath(const std::filesystem::path& target, uint32_t process_id) {
  const std::string id = std::to_string(process_id);
  return target.parent_path() / (Prefix(target) + std::u8string(id.begin(), id.end()));
}

std::optional<std::filesystem::path> TemporaryTarget(const std::filesystem::path& name) {
  const std::u8string text = name.u8string();
  const size_t tail = text.rfind(kTail);
  if (text.size() < 2 || text[0] != u8'.' || tail == std::u8string::npos || tail < 2) {
    return std::nullopt;
  }
  const std::filesystem::path target(text.substr(1, tail - 1));
  if (!TemporaryOwner(target, name)) return std::nullopt;
  return target;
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
