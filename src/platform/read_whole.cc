#include "platform/read_whole.h"

namespace velk {

Status ReadWhole(ReadStream& stream, uint64_t size, size_t max_bytes, std::string* bytes) {
  bytes->clear();
  if (size > max_bytes) return Status::Error("read", std::errc::file_too_large);
  bytes->reserve(static_cast<size_t>(size));
  char buffer[65536];
  for (;;) {
    size_t got = 0;
    const Status status = stream.Read(buffer, sizeof buffer, &got);
    if (!status.ok()) return status;
    if (got == 0) return Status();
    if (bytes->size() + got > max_bytes) {
      return Status::Error("read", std::errc::file_too_large);
    }
    bytes->append(buffer, got);
  }
}

}  // namespace velk
