/*
 * Keeps recorded request frames in a file and plays them back to a scale, one request at a time. A
 * frame is a 4-byte big-endian length and then that many bytes, of which the first is the type.
 * The file is a magic string followed, for each connection, by an 8-byte big-endian size and the
 * frames end to end. Frame counts are not stored: ReadCapture finds them again by stepping from
 * length to length, and Replay cuts the requests apart in the same way.
 */
#include "bench/frame_capture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace velk::bench {
namespace {

constexpr char kMagic[] = "VELKCAP1";
// Leaves out the terminating zero, which is not written to the file.
constexpr size_t kMagicBytes = sizeof kMagic - 1;
constexpr size_t kHeaderBytes = 4;
// An answer carries the type of its request with the top bit set: 0x01 is answered by 0x81.
constexpr uint8_t kAnswerBit = 0x80;
constexpr int kAnswerTimeoutSeconds = 10;
// Room for any answer but a label format, so that one receive normally takes the whole frame.
constexpr size_t kReceiveBuffer = 64 * 1024;

// Goes through unsigned char because a plain char may be signed and would spread its sign over the
// higher bits. The bytes 00 00 01 02 give 258.
uint32_t BigEndian32(const char* bytes) {
  auto b = reinterpret_cast<const unsigned char*>(bytes);
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]};
}

// The system's refusal of `what`: "connect: Connection refused".
Status SystemError(const char* what) {
  return Status::Error(what, std::error_code(errno, std::generic_category()));
}

// A connected socket, closed with its scope.
class Connection {
 public:
  ~Connection() {
    if (fd_ >= 0) close(fd_);
  }

  // Meant for one call per object, as a second would overwrite the descriptor. After a failed
  // connect the destructor still closes it.
  Status Open(const std::string& ipv4, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, ipv4.c_str(), &address.sin_addr) != 1) {
      return Status::Error("not an IPv4 address: " + ipv4);
    }
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return SystemError("socket");
    int one = 1;
    // Sends a small frame at once; otherwise the kernel may hold it back to join it with later
    // data, and the delay would count as link time.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Set before connect because on Linux the send timeout bounds connect as well. The limit is
    // for each call, not for a whole frame.
    timeval timeout{kAnswerTimeoutSeconds, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      return SystemError("connect");
    }
    return Status();
  }

  Status Send(std::string_view data) {
    while (!data.empty()) {
      // With MSG_NOSIGNAL a closed peer gives an error here instead of a SIGPIPE that would end
      // the process. send may take just part of the data, so the loop goes on with the rest.
      ssize_t sent = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return SystemError("send");
      data.remove_prefix(static_cast<size_t>(sent));
    }
    return Status();
  }

  // Receives one whole answer frame into `buffer` (header included).
  Status ReceiveFrame(std::string* buffer) {
    size_t have = 0;
    // Starts as the header alone and grows once the length is known: a length of 10 makes it 14.
    size_t want = kHeaderBytes;
    // The buffer is reused between calls and not shrunk, so its size says nothing about the
    // frame's; bytes after the frame are left over.
    if (buffer->size() < kReceiveBuffer) buffer->resize(kReceiveBuffer);
    for (;;) {
      if (buffer->size() < want) buffer->resize(want);
      ssize_t got = recv(fd_, buffer->data() + have, buffer->size() - have, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got == 0) return Status::Closed("the scale closed the connection");
      if (got < 0) return SystemError("recv");
      have += static_cast<size_t>(got);
      if (have >= kHeaderBytes) {
        uint32_t length = BigEndian32(buffer->data());
        if (length == 0) return Status::Invalid("an answer frame of length 0");
        want = kHeaderBytes + length;
      }
      if (have >= want) break;
    }
    // One request is open at a time, so extra bytes belong to no request and cannot be kept for a
    // later call.
    if (have != want) return Status::Invalid("the scale answered more than one frame");
    return Status();
  }

 private:
  int fd_ = -1;
};

}  // namespace

void CapturedConnection::Add(std::string_view frame) {
  frames.append(frame);
  ++frame_count;
}

int64_t FrameCount(const Capture& capture) {
  int64_t count = 0;
  for (const CapturedConnection& connection : capture) count += connection.frame_count;
  return count;
}

Status WriteCapture(const std::string& path, const Capture& capture) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(kMagic, kMagicBytes);
  for (const CapturedConnection& connection : capture) {
    uint64_t size = connection.frames.size();
    char header[8];
    // Most significant byte first: a size of 258 ends in the bytes 01 02.
    for (int i = 0; i < 8; ++i) header[i] = static_cast<char>(size >> (56 - 8 * i));
    out.write(header, sizeof header);
    out.write(connection.frames.data(), static_cast<std::streamsize>(size));
  }
  out.close();
  if (!out) return Status::Error("cannot write " + path);
  return Status();
}

Status ReadCapture(const std::string& path, Capture* capture) {
  std::ifstream in(path, std::ios::binary);
  char magic[kMagicBytes];
  if (!in.read(magic, kMagicBytes) || std::memcmp(magic, kMagic, kMagicBytes) != 0) {
    return Status::Invalid(path + " is not a frame capture");
  }
  capture->clear();
  char header[8];
  while (in.read(header, sizeof header)) {
    uint64_t size = 0;
    for (char byte : header) size = size << 8 | static_cast<unsigned char>(byte);
    CapturedConnection& connection = capture->emplace_back();
    connection.frames.resize(size);
    if (!in.read(connection.frames.data(), static_cast<std::streamsize>(size))) {
      return Status::Invalid(path + " ends inside a connection");
    }
    for (size_t at = 0; at + kHeaderBytes <= size;) {
      // Steps past the header and body before the test, so a length that points beyond the
      // connection's bytes is caught.
      at += kHeaderBytes + BigEndian32(connection.frames.data() + at);
      if (at > size) return Status::Invalid(path + " ends inside a frame");
      ++connection.frame_count;
    }
  }
  return Status();
}

Status Replay(const std::string& ipv4, uint16_t port, const Capture& capture) {
  std::string answer;
  for (const CapturedConnection& recorded : capture) {
    // Each recorded connection gets a socket of its own, closed at the end of the pass before the
    // next one opens.
    Connection connection;
    if (Status opened = connection.Open(ipv4, port); !opened.ok()) return opened;
    std::string_view frames = recorded.frames;
    while (frames.size() > kHeaderBytes) {
      size_t size = kHeaderBytes + BigEndian32(frames.data());
      std::string_view frame = frames.substr(0, size);
      frames.remove_prefix(frame.size());
      Status exchanged = connection.Send(frame);
      if (exchanged.ok()) exchanged = connection.ReceiveFrame(&answer);
      if (!exchanged.ok()) return exchanged;
      auto type = static_cast<uint8_t>(frame[kHeaderBytes]);
      auto answered = static_cast<uint8_t>(answer[kHeaderBytes]);
      if (answered != (type | kAnswerBit)) {
        return Status::Invalid("answer of type " + std::to_string(answered) +
                               " to a request of type " + std::to_string(type));
      }
    }
  }
  return Status();
}

}  // namespace velk::bench
