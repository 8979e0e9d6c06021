#include "loader/frame/data_file_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace velk {

DataFileReader::DataFileReader(ReadStream& source, size_t max_piece, size_t chunk_bytes)
    : source_(source), max_piece_(max_piece), chunk_(std::max<size_t>(chunk_bytes, 2)) {
  line_.reserve(max_piece);
}

int DataFileReader::Peek(size_t ahead) {
  while (chunk_end_ - chunk_pos_ <= ahead && !source_ended_) {
    std::memmove(chunk_.data(), chunk_.data() + chunk_pos_, chunk_end_ - chunk_pos_);
    chunk_end_ -= chunk_pos_;
    chunk_pos_ = 0;
    size_t got = 0;
    Status status = source_.Read(chunk_.data() + chunk_end_, chunk_.size() - chunk_end_, &got);
    if (!status.ok()) {
      read_error_ = std::move(status);
      got = 0;
    }
    if (got == 0) source_ended_ = true;
    chunk_end_ += got;
  }
  if (chunk_end_ - chunk_pos_ <= ahead) return -1;
  return static_cast<unsigned char>(chunk_[chunk_pos_ + ahead]);
}

void DataFileReader::Skip(size_t bytes) {
  chunk_pos_ += bytes;
  offset_ += bytes;
}

bool DataFileReader::Next() {
  if (done_) return false;
  line_.clear();
  if (at_line_start_) ++line_number_;
  continued_ = !at_line_start_;
  cut_ = false;
  bool ended = false;
  for (;;) {
    int c = Peek(0);
    if (c < 0) break;
    // The line end is taken before the length is looked at, so that a line of exactly
    // max_piece characters keeps its line end.
    if (c == '\n') {
      Skip(1);
      ended = true;
      break;
    }
    if (c == '\r') {
      int next = Peek(1);
      if (next == '\n' || next < 0) {
        Skip(next < 0 ? 1 : 2);
        ended = true;
        break;
      }
    }
    if (line_.size() == max_piece_) {
      cut_ = true;
      break;
    }
    // `c` is an ordinary character; so is every byte up to the next CR or LF, which the loop
    // takes at once, within the piece and what the chunk holds.
    const char* run = chunk_.data() + chunk_pos_;
    const size_t limit = std::min(chunk_end_ - chunk_pos_, max_piece_ - line_.size());
    size_t length = 1;
    while (length < limit && run[length] != '\n' && run[length] != '\r') ++length;
    line_.append(run, length);
    Skip(length);
  }
  at_line_start_ = ended;
  if (!read_error_.ok()) {
    // What a failed read cut off may be only the start of its line: it is not given.
    done_ = true;
    return false;
  }
  if (line_.size() < 3) {
    done_ = true;
    if (Peek(0) >= 0) lines_not_read_ = CountRemainingLines();
    // The data ended by the file's rules: a read that fails in what follows loses nothing.
    read_error_ = Status();
    return false;
  }
  return true;
}

int64_t DataFileReader::CountRemainingLines() {
  int64_t lines = 0;
  bool filled = false;
  for (int c = Peek(0); c >= 0; c = Peek(0)) {
    Skip(1);
    if (c == '\n') {
      if (filled) ++lines;
      filled = false;
    } else if (c != '\r') {
      filled = true;
    }
  }
  return filled ? lines + 1 : lines;
}

}  // namespace velk
