// The fleet file: one scale a line, `name;host;port;folder;` (each field followed by ';', as in
// the store's other files). Blank lines and lines beginning with '#' are ignored. The file is
// Windows-1251 text, or UTF-8 when it begins with a byte order mark; lines end in CR LF or LF.
// An empty port leaves the port to VELKSM_PORT or the default; an empty folder is the folder
// named like the scale beside the fleet file, and a relative folder is taken from there too.
#ifndef VELKCONS_FLEET_FLEET_FILE_H_
#define VELKCONS_FLEET_FLEET_FILE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace velk::fleet {

struct FleetScale {
  std::string name;  // UTF-8
  std::string host;
  std::optional<uint16_t> port;
  std::string folder;  // UTF-8, normalised
  int line = 0;
};

struct FleetFileError {
  int line = 0;  // 0: the file as a whole
  std::string why;
};

struct FleetFile {
  std::vector<FleetScale> scales;
  std::vector<FleetFileError> errors;
};

// A port as the fleet file and VelkCons's VELKSM_PORT give it: decimal numerals (leading zeros
// allowed) for a number from 1 to 65535.
std::optional<uint16_t> ParsePort(std::string_view text);

// Every line is checked, so that one run names all the bad lines. Two scales with one name or
// one folder are errors too. `base_dir` is the fleet file's folder.
FleetFile ParseFleetFile(std::string_view bytes, const std::string& base_dir);

// Reads and parses the file at `path`; a file that cannot be read is an error of line 0.
FleetFile ReadFleetFile(FileSystem& files, const std::string& path);

// "fleet.txt line 3: why", or "fleet.txt: why" for the file as a whole.
std::string DescribeError(const std::string& path, const FleetFileError& error);

}  // namespace velk::fleet

#endif  // VELKCONS_FLEET_FLEET_FILE_H_
