/*
 * Turns the bytes of a fleet file into a list of scales and a list of errors. ReadFleetFile loads
 * the file within a size bound and gives ParseFleetFile the absolute folder it lies in; that
 * decodes the text to UTF-8, cuts it into lines and passes those with content to ParseLine. A bad
 * line adds an error and the loop goes on, so both lists can be filled at once and a caller has to
 * look at the errors too. Two maps carry the names and folders seen so far, to find duplicates
 * across lines.
 */
#include "fleet/fleet_file.h"

#include <filesystem>
#include <map>

#include "platform/code_page.h"
#include "platform/paths.h"

namespace velk::fleet {
namespace {

namespace fs = std::filesystem;

// A store's fleet file is a few hundred lines; these bound what a wrong file can cost.
constexpr size_t kMaxFileBytes = 16u << 20;
// Measured on the decoded line, where a Cyrillic letter takes two bytes even if the file holds it
// as one.
constexpr size_t kMaxLineBytes = 4096;
constexpr int kFields = 4;

// A '\r' is dropped at the end only, which takes care of CR LF lines. The result points into the
// caller's text and must not outlive it.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Whether `name` can be a scale's name (it names the default folder too).
Status CheckName(std::string_view name) {
  if (name.empty()) return Status::Invalid("the scale's name is empty");
  if (name == "." || name == "..") {
    return Status::Invalid("the scale's name " + Quoted(name) + " is not a name");
  }
  // With an empty folder field the name becomes a folder under the fleet file's own, so a
  // separator would make it a path to somewhere else.
  for (char c : name) {
    if (c == '/' || c == '\\') {
      return Status::Invalid("the scale's name " + Quoted(name) + " holds a '/' or '\\'");
    }
    // The cast matters where char is signed: the bytes of non-ASCII UTF-8 letters would be
    // negative there and count as control characters.
    if (static_cast<unsigned char>(c) < 32) {
      return Status::Invalid("the scale's name holds a control character");
    }
  }
  return Status();
}

Status CheckHost(std::string_view host) {
  if (host.empty()) return Status::Invalid("the host is empty");
  for (char c : host) {
    if (static_cast<unsigned char>(c) <= 32) {
      return Status::Invalid("the host " + Quoted(host) + " holds a blank");
    }
  }
  // VelkCons takes these as its options (--help, /?), so no host name has this form.
  if (host.front() == '-' || host == "/?") {
    return Status::Invalid("the host " + Quoted(host) + " would be taken as an option of VelkCons");
  }
  return Status();
}

// Parses one line that is neither blank nor a comment; Invalid, saying why, when it is bad.
Status ParseLine(std::string_view line, const fs::path& base, FleetScale* scale) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  // A field counts only once its ';' is found. "a;b;c;d;" gives four fields and no tail, while
  // "a;b;c;d" gives three fields and the tail "d", and is refused.
  for (size_t semicolon; (semicolon = line.find(';', start)) != std::string_view::npos;) {
    fields.push_back(TrimBlanks(line.substr(start, semicolon - start)));
    start = semicolon + 1;
  }
  const bool tail = !TrimBlanks(line.substr(start)).empty();
  if (fields.size() != kFields || tail) {
    std::string why = "expected name;host;port;folder; (4 fields, each followed by ';'), found ";
    if (fields.empty()) {
      why += "no ';'";
    } else {
      why += std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
             (tail ? " and text after the last ';'" : "");
    }
    return Status::Invalid(why);
  }
  scale->name = std::string(fields[0]);
  scale->host = std::string(fields[1]);
  if (Status name = CheckName(fields[0]); !name.ok()) return name;
  if (Status host = CheckHost(fields[1]); !host.ok()) return host;
  if (!fields[2].empty()) {
    scale->port = ParsePort(fields[2]);
    if (!scale->port) {
      return Status::Invalid("the port " + Quoted(fields[2]) + " is not a number from 1 to 65535");
    }
  }
  std::string folder(fields[3].empty() ? fields[0] : fields[3]);
  for (char& c : folder) {
    // Folders may be written the Windows way; with '/' they split into the same parts on every
    // system.
    if (c == '\\') c = '/';
  }
  // An absolute folder replaces the base when joined, and a relative one is put under it.
  // Normalising makes "x/../y" and "y" the same text, which the search for duplicate folders
  // relies on.
  scale->folder = PathText((base / Utf8Path(folder)).lexically_normal());
  // "y/" and "y" must compare equal too, so closing separators go; the size check keeps a bare "/"
  // from becoming empty.
  while (scale->folder.size() > 1 &&
         (scale->folder.back() == '/' || scale->folder.back() == '\\')) {
    scale->folder.pop_back();
  }
  return Status();
}

}  // namespace

std::optional<uint16_t> ParsePort(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Checked after each digit, so the value is at most 65535 before the next multiplication and
    // cannot overflow, however long the text is. Leading zeros leave it at 0 and do no harm.
    if (value > 65535) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<uint16_t>(value);
}

FleetFile ParseFleetFile(std::string_view bytes, const std::string& base_dir) {
  FleetFile file;
  std::string text;
  constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
  if (bytes.substr(0, 3) == kUtf8Bom) {
    text = std::string(bytes.substr(3));
  } else if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
    file.errors.push_back({0, "UTF-16 is not read: save the file as Windows-1251 or UTF-8"});
    return file;
  } else {
    // Without a byte order mark the text is taken as Windows-1251, even if its bytes would also be
    // valid UTF-8.
    text = Cp1251ToUtf8(bytes);
  }
  const fs::path base = Utf8Path(base_dir);
  std::map<std::string, int> names;
  std::map<std::string, int> folders;
  int number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    // A last line without a line break ends at the end of the text; start then passes the size and
    // the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string_view raw(text.data() + start, end - start);
    start = end + 1;
    ++number;
    std::string_view line = TrimBlanks(raw);
    // The line is trimmed first, so a '#' after blanks also begins a comment. Skipped lines were
    // already counted, which keeps the numbers in messages equal to those in an editor.
    if (line.empty() || line.front() == '#') continue;
    if (raw.size() > kMaxLineBytes) {
      file.errors.push_back(
          {number, "the line is longer than " + std::to_string(kMaxLineBytes) + " bytes"});
      continue;
    }
    FleetScale scale;
    scale.line = number;
    if (const Status parsed = ParseLine(line, base, &scale); !parsed.ok()) {
      file.errors.push_back({number, parsed.Message()});
      continue;
    }
    // emplace leaves an existing entry alone, so each repeat is reported against the first line
    // with that name. A line refused below for its folder still holds its name.
    if (auto [it, added] = names.emplace(scale.name, number); !added) {
      file.errors.push_back({number, "the scale " + Quoted(scale.name) + " is already on line " +
                                         std::to_string(it->second)});
      continue;
    }
    if (auto [it, added] = folders.emplace(scale.folder, number); !added) {
      file.errors.push_back({number, "the folder " + scale.folder +
                                         " is already the folder of line " +
                                         std::to_string(it->second)});
      continue;
    }
    file.scales.push_back(std::move(scale));
  }
  return file;
}

FleetFile ReadFleetFile(FileSystem& files, const std::string& path) {
  std::string bytes;
  const Status status = files.ReadFile(Utf8Path(path), &bytes, kMaxFileBytes);
  if (!status.ok()) return {{}, {{0, "cannot read it: " + status.Reason()}}};
  std::error_code ignored;
  // For a bare "fleet.txt" parent_path() alone would be empty; making the path absolute first
  // gives the scales full folders.
  return ParseFleetFile(bytes, PathText(fs::absolute(Utf8Path(path), ignored).parent_path()));
}

std::string DescribeError(const std::string& path, const FleetFileError& error) {
  return error.line == 0 ? path + ": " + error.why
                         : path + " line " + std::to_string(error.line) + ": " + error.why;
}

}  // namespace velk::fleet
