// Every configuration key, environment variable and exit status that a table of the README
// lists must also be in the manual page, in the section where a reader looks for it. A row
// added to one of those tables fails this test until the page says it too.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "scalelink/link_settings.h"

namespace {

// One column of one README table, and where the manual page must name each of its cells.
struct Listed {
  std::string_view readme_heading;  // the heading line the table follows
  std::string_view column;          // the column's header
  std::string_view page;            // in man/
  std::string_view man_section;     // the .SH the cells must appear in
};

constexpr Listed kListed[] = {
    {"## VelkCons.ini", "Section", "VelkCons.1", "FILES"},
    {"## VelkCons.ini", "Key", "VelkCons.1", "FILES"},
    {"## The scale link", "Variable", "VelkCons.1", "ENVIRONMENT"},
    {"### Exit statuses", "Status", "VelkCons.1", "EXIT STATUS"},
    {"## The scale simulator velkscale", "SPEC", "velkscale.1", "OPTIONS"},
    {"### velkfleet's exit statuses", "Status", "velkfleet.1", "EXIT STATUS"},
};

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Trim(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return "";
  return std::string(text.substr(begin, text.find_last_not_of(" \t") - begin + 1));
}

// The cells of a Markdown table row, trimmed, without the outer bars.
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string_view rest(row);
  rest.remove_prefix(1);
  for (size_t bar; (bar = rest.find('|')) != std::string_view::npos; rest.remove_prefix(bar + 1)) {
    cells.push_back(Trim(rest.substr(0, bar)));
  }
  return cells;
}

std::string WithoutBackticks(std::string text) {
  std::erase(text, '`');
  return text;
}

// The cells of `column` in the first table under `heading` (before the next heading) that has
// such a column; empty when there is none.
std::vector<std::string> TableColumn(const std::vector<std::string>& readme,
                                     std::string_view heading, std::string_view column) {
  size_t i = 0;
  while (i < readme.size() && readme[i] != heading) ++i;
  for (++i; i < readme.size() && readme[i].rfind('#', 0) != 0; ++i) {
    if (readme[i].rfind('|', 0) != 0) continue;
    const std::vector<std::string> header = Cells(readme[i]);
    size_t index = 0;
    while (index < header.size() && header[index] != column) ++index;
    if (index == header.size()) {
      while (i + 1 < readme.size() && readme[i + 1].rfind('|', 0) == 0) ++i;
      continue;
    }
    std::vector<std::string> values;
    for (i += 2; i < readme.size() && readme[i].rfind('|', 0) == 0; ++i) {
      const std::vector<std::string> cells = Cells(readme[i]);
      if (index < cells.size()) values.push_back(WithoutBackticks(cells[index]));
    }
    return values;
  }
  return {};
}

// The rows of the first table under `heading` (before the next heading) that has a column
// `key`, each keyed by that column's cell and mapping every column's header to its cell.
std::map<std::string, std::map<std::string, std::string>> TableRows(
    const std::vector<std::string>& readme, std::string_view heading, std::string_view key) {
  size_t i = 0;
  while (i < readme.size() && readme[i] != heading) ++i;
  for (++i; i < readme.size() && readme[i].rfind('#', 0) != 0; ++i) {
    if (readme[i].rfind('|', 0) != 0) continue;
    const std::vector<std::string> header = Cells(readme[i]);
    if (std::find(header.begin(), header.end(), key) == header.end()) {
      while (i + 1 < readme.size() && readme[i + 1].rfind('|', 0) == 0) ++i;
      continue;
    }
    std::map<std::string, std::map<std::string, std::string>> rows;
    for (i += 2; i < readme.size() && readme[i].rfind('|', 0) == 0; ++i) {
      const std::vector<std::string> cells = Cells(readme[i]);
      std::map<std::string, std::string> row;
      for (size_t c = 0; c < header.size() && c < cells.size(); ++c) {
        row[header[c]] = WithoutBackticks(cells[c]);
      }
      rows[row[std::string(key)]] = row;
    }
    return rows;
  }
  return {};
}

// The text of one .SH section of a roff page, without font changes and with the escapes that
// stand for plain characters resolved.
std::string ManSection(const std::vector<std::string>& page, std::string_view name) {
  std::string text;
  bool inside = false;
  for (const std::string& line : page) {
    if (line.rfind(".SH ", 0) == 0) {
      inside = Trim(std::string_view(line).substr(4)) == name;
      continue;
    }
    if (inside) text += line + "\n";
  }
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      plain += text[i];
    } else if (text[i + 1] == 'f' && i + 2 < text.size()) {
      i += 2;  // \fB, \fI, \fR, \fP
    } else if (text[i + 1] == '&') {
      ++i;
    } else {
      plain += text[i + 1] == 'e' ? '\\' : text[i + 1];  // \- is -, \e is a backslash
      ++i;
    }
  }
  return plain;
}

bool IsWordCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether `text` holds `word` with no letter, digit or underscore right before or after it.
bool HasWord(const std::string& text, const std::string& word) {
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const bool starts = at == 0 || !IsWordCharacter(text[at - 1]);
    const size_t end = at + word.size();
    if (starts && (end == text.size() || !IsWordCharacter(text[end]))) return true;
  }
  return false;
}

TEST(ManPageTest, EveryRowOfTheReadmesTablesIsInTheManualPage) {
  const std::string source = VELK_SOURCE_DIR;
  const std::vector<std::string> readme = ReadLines(source + "/README.md");
  ASSERT_FALSE(readme.empty());
  for (const Listed& listed : kListed) {
    const std::vector<std::string> values =
        TableColumn(readme, listed.readme_heading, listed.column);
    EXPECT_FALSE(values.empty()) << "README.md has no table with a column " << listed.column
                                 << " under " << listed.readme_heading;
    const std::vector<std::string> page = ReadLines(source + "/man/" + std::string(listed.page));
    const std::string section = ManSection(page, listed.man_section);
    EXPECT_FALSE(section.empty()) << listed.page << " has no section " << listed.man_section;
    for (const std::string& value : values) {
      EXPECT_TRUE(HasWord(section, value))
          << "README.md lists " << listed.column << " " << value << " under "
          << listed.readme_heading << ": add it to man/" << listed.page << ", section "
          << listed.man_section;
    }
  }
}

// The settings of the link come from one table (link_settings.h): the README's table and the
// manual page must give every one of them with the table's range and default.
TEST(ManPageTest, TheLinkSettingsAreThoseOfTheSettingsTable) {
  const std::string source = VELK_SOURCE_DIR;
  const auto rows = TableRows(ReadLines(source + "/README.md"), "## The scale link", "Variable");
  const std::string environment = ManSection(ReadLines(source + "/man/VelkCons.1"), "ENVIRONMENT");
  for (const velk::LinkSetting& setting : velk::LinkSettingTable()) {
    const std::string name(setting.name);
    const std::string range =
        std::to_string(setting.range.min) + " to " + std::to_string(setting.range.max);
    auto row = rows.find(name);
    ASSERT_NE(row, rows.end()) << "README.md, The scale link: no row for " << name;
    const std::string default_text = setting.is_number() ? setting.DefaultText() : "unset";
    EXPECT_EQ(row->second.at("Default"), default_text) << name;
    if (setting.is_number()) {
      EXPECT_EQ(row->second.at("Range"), range) << name;
    }

    // The page's paragraph of the variable: from its name to the next entry.
    const size_t at = environment.find(".B " + name + "\n");
    ASSERT_NE(at, std::string::npos) << "man/VelkCons.1, ENVIRONMENT: no entry for " << name;
    const std::string entry = environment.substr(at, environment.find(".TP", at) - at);
    std::string flat = entry;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    if (setting.is_number()) {
      EXPECT_NE(flat.find(range), std::string::npos) << name << ": " << entry;
      EXPECT_NE(flat.find("(default " + default_text + ")"), std::string::npos)
          << name << ": " << entry;
    } else {
      EXPECT_NE(flat.find("(default: none)"), std::string::npos) << name << ": " << entry;
    }
  }
}

}  // namespace
