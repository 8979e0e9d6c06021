#include "loader/run/setting_warnings.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string_view>

#include "loader/frame/data_file.h"
#include "loader/run/setting_table.h"
#include "platform/code_page.h"
#include "platform/paths.h"
#include "platform/profile_file.h"

namespace velk {
namespace {

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

// Edits that turn `a` into `b`, case aside.
size_t Distance(std::string_view a, std::string_view b) {
  const std::string x = Folded(a);
  const std::string y = Folded(b);
  std::vector<size_t> row(y.size() + 1);
  for (size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= x.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= y.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

template <typename Names>
std::string Closest(std::string_view name, const Names& names) {
  std::string best;
  size_t best_distance = SIZE_MAX;
  for (std::string_view known : names) {
    const size_t distance = Distance(name, known);
    if (distance < best_distance) {
      best = std::string(known);
      best_distance = distance;
    }
  }
  return best;
}

// One file's known sections, each with the first entry of the table for every key name.
struct KnownFile {
  std::vector<std::string_view> headers;
  std::map<std::string, std::vector<const SettingKey*>> keys;  // by folded header
};

KnownFile KnownIn(SettingFile file) {
  KnownFile known;
  for (const SettingSection& section : SettingTable()) {
    if (section.file != file) continue;
    std::vector<const SettingKey*>& keys = known.keys[Folded(section.header)];
    if (keys.empty()) known.headers.push_back(section.header);
    for (const SettingKey& key : section.keys) {
      const bool listed = std::any_of(keys.begin(), keys.end(), [&](const SettingKey* k) {
        return SameProfileName(k->name, key.name);
      });
      if (!listed) keys.push_back(&key);
    }
  }
  return known;
}

// The run section whose feature name `name` is: [PLUData] was meant as PLUData's switch.
const SectionNames* FeatureNamed(std::string_view name) {
  for (const SettingSection& section : SettingTable()) {
    if (SameProfileName(section.owner->name, name)) return section.owner;
  }
  return nullptr;
}

void CheckFile(FileSystem& files, const std::filesystem::path& path, std::string_view shown,
               SettingFile file, std::vector<std::string>* warnings) {
  const KnownFile known = KnownIn(file);
  const std::string where = std::string(shown) + " line ";
  auto say = [&](const ProfileLine& line, const std::string& text) {
    warnings->push_back(where + std::to_string(line.line) + ": " + text);
  };
  std::map<std::string, int64_t> section_lines;  // folded header -> its first line
  std::map<std::string, int64_t> key_lines;      // folded key of the current section
  const std::vector<const SettingKey*>* keys = nullptr;
  bool skipping = false;  // in a repeated section, which the readers never reach
  for (const ProfileLine& line : ListProfileLines(files, path)) {
    const std::string section = Cp1251ToUtf8(line.section);
    if (line.key.empty()) {
      key_lines.clear();
      keys = nullptr;
      const auto [first, inserted] = section_lines.try_emplace(Folded(line.section), line.line);
      skipping = !inserted;
      if (skipping) {
        say(line, "[" + section + "] again; only the first, on line " +
                      std::to_string(first->second) + ", is read");
        continue;
      }
      const auto it = known.keys.find(Folded(line.section));
      if (it != known.keys.end()) {
        keys = &it->second;
        continue;
      }
      std::string text = "[" + section + "] is a section that nothing reads";
      const SectionNames* feature =
          file == SettingFile::kConfig ? FeatureNamed(line.section) : nullptr;
      if (feature != nullptr) {
        text += ": " + std::string(feature->name) + " is switched on by [" +
                std::string(feature->config_section) + "] " + std::string(feature->switch_key);
      } else {
        text += "; the closest known section is [" + Closest(line.section, known.headers) + "]";
      }
      say(line, text);
      continue;
    }
    if (skipping) continue;
    const std::string key = Cp1251ToUtf8(line.key);
    if (line.section.empty() && section_lines.empty()) {
      say(line, key + " stands before any section; nothing reads it");
      continue;
    }
    if (keys == nullptr) continue;  // its unknown section is named already
    const auto [first, inserted] = key_lines.try_emplace(Folded(line.key), line.line);
    if (!inserted) {
      say(line, "[" + section + "] " + key + " again; only the first, on line " +
                    std::to_string(first->second) + ", is read");
      continue;
    }
    const auto match = std::find_if(keys->begin(), keys->end(), [&](const SettingKey* k) {
      return SameProfileName(k->name, line.key);
    });
    if (match == keys->end()) {
      std::string text = "[" + section + "] " + key + " is a key that nothing reads";
      std::string elsewhere;
      for (const auto& [header, other] : known.keys) {
        for (const SettingKey* k : other) {
          if (elsewhere.empty() && SameProfileName(k->name, line.key)) elsewhere = header;
        }
      }
      if (!elsewhere.empty()) {
        const auto header =
            std::find_if(known.headers.begin(), known.headers.end(),
                         [&](std::string_view h) { return Folded(h) == elsewhere; });
        text += "; " + key + " is a key of [" + std::string(*header) + "]";
      } else {
        std::vector<std::string_view> names;
        for (const SettingKey* k : *keys) names.push_back(k->name);
        text += "; the closest known key is " + Closest(line.key, names);
      }
      say(line, text);
      continue;
    }
    const SettingKey& known_key = **match;
    const std::string setting = "[" + section + "] " + key + "=" + Cp1251ToUtf8(line.value);
    if (known_key.kind == SettingKind::kSwitch && line.value != "Yes" && line.value != "No") {
      say(line, setting + " is not Yes: " + known_key.what);
    } else if (known_key.kind == SettingKind::kPolicy && line.value != "Stop" &&
               line.value != "Continue") {
      say(line, setting + " is not Stop: a failed section does not stop the run");
    }
  }
}

}  // namespace

std::vector<std::string> SettingWarnings(FileSystem& files, const std::filesystem::path& work_dir) {
  std::vector<std::string> warnings;
  const std::filesystem::path config = JoinWorkPath(work_dir, kConfigFileName);
  CheckFile(files, config, kConfigFileName, SettingFile::kConfig, &warnings);
  if (ReadProfileString(files, config, kPrintLabelNames.config_section, kPrintLabelNames.switch_key,
                        "No") != "Yes") {
    return warnings;
  }
  for (const SettingFile file : {SettingFile::kLabelFormat, SettingFile::kLabelData}) {
    std::string shown;
    const std::filesystem::path path = LabelFilePath(files, work_dir, file, &shown);
    CheckFile(files, path, shown, file, &warnings);
  }
  return warnings;
}

}  // namespace velk
