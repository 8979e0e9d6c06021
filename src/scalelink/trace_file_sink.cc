#include "scalelink/trace_file_sink.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace velk {

bool OpenTraceFile(const std::string& path, TraceSink* sink, std::string* error) {
  std::FILE* raw = std::fopen(path.c_str(), "ab");
  if (raw == nullptr) {
    *error = "cannot open trace file " + path + ": " + std::strerror(errno);
    return false;
  }
  std::shared_ptr<std::FILE> file(raw, std::fclose);
  *sink = [file](const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), file.get());
    std::fputc('\n', file.get());
    std::fflush(file.get());
  };
  return true;
}

}  // namespace velk
