// A ReadStream over bytes held in memory: data already read, and the tests' files.
#ifndef VELKCONS_PLATFORM_MEMORY_READ_STREAM_H_
#define VELKCONS_PLATFORM_MEMORY_READ_STREAM_H_

#include <algorithm>
#include <string>
#include <utility>

#include "platform/file_system.h"

namespace velk {

class MemoryReadStream : public ReadStream {
 public:
  explicit MemoryReadStream(std::string bytes) : bytes_(std::move(bytes)) {}

  Status Read(char* buffer, size_t size, size_t* got) override {
    *got = std::min(size, bytes_.size() - offset_);
    std::copy_n(bytes_.data() + offset_, *got, buffer);
    offset_ += *got;
    return Status();
  }

 private:
  std::string bytes_;
  size_t offset_ = 0;
};

}  // namespace velk

#endif  // VELKCONS_PLATFORM_MEMORY_READ_STREAM_H_
