/*
 * Writes prefixed lines to the log stream, each under a lock and flushed.
 */
#include "sim/log.h"

namespace velk::sim {

void Log::Event(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  out_ << "velkscale: " << line << std::endl;
}

void Log::Request(const std::string& line) {
  if (requests_) Event(line);
}

}  // namespace velk::sim
