#include "bench/recording_proxy.h"

#include "scalelink/frame_io.h"

namespace velk::bench {
namespace {

constexpr int kTickMs = 100;
// A loader run that says nothing for this long has failed; the proxy gives up on it.
constexpr int kIdleMs = 60000;

// Big-endian length: 300 is 0x12C and becomes the bytes 00 00 01 2C.
std::string Header(size_t length) {
  std::string header(4, '\0');
  for (int i = 0; i < 4; ++i) header[i] = static_cast<char>(length >> (24 - 8 * i));
  return header;
}

}  // namespace

RecordingProxy::~RecordingProxy() {
  Capture ignored;
  Finish(&ignored);
}

Status RecordingProxy::Start(uint16_t upstream_port) {
  upstream_port_ = upstream_port;
  if (Status listened = listener_.Listen("127.0.0.1", 0); !listened.ok()) return listened;
  thread_ = std::thread([this] { Run(); });
  return Status();
}

Status RecordingProxy::Finish(Capture* capture) {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  listener_.Close();
  *capture = std::move(capture_);
  return error_.empty() ? Status() : Status::Error(error_);
}

void RecordingProxy::Run() {
  while (!stop_) {
    TcpSocket client;
    const Status accepted = listener_.Accept(DeadlineAfter(kTickMs), &client);
    if (accepted.timed_out()) continue;
    if (!accepted.ok()) {
      if (error_.empty()) error_ = "accept: " + accepted.Message();
      return;
    }
    Forward(client);
  }
}

void RecordingProxy::Forward(TcpSocket& client) {
  TcpSocket scale;
  if (Status connected = scale.Connect("127.0.0.1", upstream_port_, DeadlineAfter(kIdleMs));
      !connected.ok()) {
    if (error_.empty()) error_ = "connect to the scale: " + connected.Message();
    return;
  }
  CapturedConnection& recorded = capture_.emplace_back();
  std::string body;
  for (;;) {
    const Status status = protocol::ReadFrame(client, DeadlineAfter(kIdleMs), &body);
    if (!status.ok()) {
      // The client hanging up between frames is the normal end of a connection.
      if ((!status.closed() || !status.Message().empty()) && error_.empty()) {
        error_ = "from the client: " + status.Message();
      }
      return;
    }
    std::string frame = Header(body.size()) + body;
    recorded.Add(frame);
    Status forwarded = protocol::WriteFrame(scale, frame, DeadlineAfter(kIdleMs));
    if (forwarded.ok()) forwarded = protocol::ReadFrame(scale, DeadlineAfter(kIdleMs), &body);
    if (forwarded.ok()) {
      forwarded = protocol::WriteFrame(client, Header(body.size()) + body, DeadlineAfter(kIdleMs));
    }
    if (!forwarded.ok()) {
      if (error_.empty()) error_ = "forwarding: " + forwarded.Message();
      return;
    }
  }
}

}  // namespace velk::bench
