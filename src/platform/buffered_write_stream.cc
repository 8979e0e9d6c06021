/*
 * Collects appended bytes in memory, writes them out in batches and keeps the first failure for
 * later calls to return. Commit flushes, syncs and closes, renames a replacement, then syncs the
 * name.
 */
#include "platform/buffered_write_stream.h"

namespace velk {

Status BufferedWriteStream::Append(std::string_view bytes) {
  if (!status_.ok() || !IsOpen()) return Sticky();
  buffer_.append(bytes);
  return buffer_.size() < buffer_bytes_ ? Status() : Flush();
}

Status BufferedWriteStream::Flush() {
  if (!status_.ok() || !IsOpen()) return Sticky();
  status_ = WriteAll(buffer_);
  buffer_.clear();
  return status_;
}

Status BufferedWriteStream::Finish() {
  if (!IsOpen()) return Sticky();
  if (status_.ok()) Flush();
  if (status_.ok()) status_ = Sync();
  // A failed close may be the first sign of a lost write (on network file systems, say).
  const Status closed = Close();
  if (!closed.ok() && status_.ok()) status_ = closed;
  return status_;
}

Status BufferedWriteStream::Commit() {
  // Finish fails on a closed stream, so a Commit after Finish skips it.
  if (IsOpen()) Finish();
  if (!status_.ok() || committed_) return status_;
  if (replaces_) {
    status_ = PutInPlace();
    if (!status_.ok()) return status_;
  }
  // Set before SyncName: the rename is done, so no temporary is left to remove even if that fails.
  committed_ = true;
  status_ = SyncName();
  return status_;
}

Status BufferedWriteStream::Sticky() const {
  return status_.ok() ? Status::Error("write", std::errc::bad_file_descriptor) : status_;
}

}  // namespace velk
