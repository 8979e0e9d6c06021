#include "bench/recording_proxy.h"

#include "scalelink/frame_io.h"

namespace velk::bench {
namespace {

constexpr int kTickMs = 100;
// A loader run that says nothing for this long has failed; the proxy gives up on it.
constexpr int kIdleMs = 60000;

std::string Header(size_t length) {
  std::string header(4, '\0');
  for (int i = 0; i < 4; ++i) header[i] = static_cast<char>(length >> (24 - 8 * i));
  return header;
}

}  // namespace

RecordingProxy::~RecordingProxy() {
  std::string ignored;
  Finish(&ignored);
}

Status RecordingProxy::Start(uint16_t upstream_port) {
  upstream_port_ = upstream_port;
  if (Status listened = listener_.Listen("127.0.0.1", 0); !listened.ok()) return listened;
  thread_ = std::thread([this] { Run(); });
  return Status();
}

Capture RecordingProxy::Finish(std::string* error) {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  listener_.Close();
  *error = error_;
  return std::move(capture_);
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
  std::string error;
  CapturedConnection& recorded = capture_.emplace_back();
  std::string body;
  for (;;) {
    protocol::FrameStatus status =
        protocol::ReadFrame(client, DeadlineAfter(kIdleMs), &body, &error);
    if (status != protocol::FrameStatus::kOk) {
      // The client hanging up between frames is the normal end of a connection.
      if ((status != protocol::FrameStatus::kClosed || !error.empty()) && error_.empty()) {
        error_ = "from the client: " + error;
      }
      return;
    }
    std::string frame = Header(body.size()) + body;
    recorded.Add(frame);
    if (protocol::WriteFrame(scale, frame, DeadlineAfter(kIdleMs), &error) !=
            protocol::FrameStatus::kOk ||
        protocol::ReadFrame(scale, DeadlineAfter(kIdleMs), &body, &error) !=
            protocol::FrameStatus::kOk ||
        protocol::WriteFrame(client, Header(body.size()) + body, DeadlineAfter(kIdleMs), &error) !=
            protocol::FrameStatus::kOk) {
      if (error_.empty()) error_ = "forwarding: " + error;
      return;
    }
  }
}

}  // namespace velk::bench
