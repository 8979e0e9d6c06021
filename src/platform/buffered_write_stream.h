// What the write streams of every system share: the buffer, the failure that sticks, and the
// order of the steps from the first byte to the committed file. Each system's stream gives the
// calls that reach its files.
#ifndef VELKCONS_PLATFORM_BUFFERED_WRITE_STREAM_H_
#define VELKCONS_PLATFORM_BUFFERED_WRITE_STREAM_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace velk {

class BufferedWriteStream : public WriteStream {
 public:
  Status Append(std::string_view bytes) final;
  Status Flush() final;
  Status Finish() final;
  Status Commit() final;

 protected:
  // Bytes collect in memory up to this size before they go to the file.
  static constexpr size_t kDefaultBufferBytes = 64 * 1024;

  // `replaces`: the stream writes a temporary file that Commit puts in place of the target.
  // `buffer_bytes`: how many bytes may wait in memory; with 0 each Append reaches the file.
  explicit BufferedWriteStream(bool replaces, size_t buffer_bytes = kDefaultBufferBytes)
      : replaces_(replaces), buffer_bytes_(buffer_bytes) {}

  // For the destructor of a replacement: false while the temporary file must go.
  bool committed() const { return committed_; }

  // Until Close.
  virtual bool IsOpen() const = 0;
  virtual Status WriteAll(std::string_view bytes) = 0;
  // Puts the file's bytes on disk.
  virtual Status Sync() = 0;
  virtual Status Close() = 0;
  // Renames the finished temporary file over the target (replacements only).
  virtual Status PutInPlace() = 0;
  // Makes the file's name as durable as its bytes, once it is in place.
  virtual Status SyncName() = 0;

 private:
  Status Sticky() const;

  const bool replaces_;
  const size_t buffer_bytes_;
  std::string buffer_;
  Status status_;
  bool committed_ = false;
};

}  // namespace velk

#endif  // VELKCONS_PLATFORM_BUFFERED_WRITE_STREAM_H_
