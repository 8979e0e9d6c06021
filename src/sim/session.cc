#include "sim/session.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace velk::sim {
namespace {

using Clock = ConnectionState::Clock;

// No answer of a batch waits longer than this for the others once the batch is committed: a
// delayed answer must not hold back the ones before it.
constexpr auto kAnswerBatchTime = std::chrono::milliseconds(1);

// Sleeps `ms`, waking early on a stop.
void Delay(int ms, const std::atomic<bool>& stop) {
  Deadline end = DeadlineAfter(ms);
  while (!stop && Clock::now() < end) {
    auto left = end - Clock::now();
    std::this_thread::sleep_for(
        std::min<Clock::duration>(left, std::chrono::milliseconds(kTickMs)));
  }
}

std::string Describe(const RequestBatch::Answered& answered) {
  std::string line = protocol::OpName(answered.op);
  if (answered.op == protocol::Op::kHello) line += " version";
  return line + " " + std::to_string(answered.number) + " -> " + std::to_string(answered.result);
}

}  // namespace

Session::Session(TcpSocket& socket, ConnectionState& state, ScaleService& service, Faults& faults,
                 Log& log, const ServerLimits& limits)
    : socket_(socket),
      state_(state),
      faults_(faults),
      log_(log),
      limits_(limits),
      peer_(socket.peer()),
      handshake_end_(DeadlineAfter(limits.handshake_ms)),
      service_(service),
      batch_(service),
      version_(service.version()) {}

void Session::Run(const std::atomic<bool>& stop) {
  log_.Event("connection from " + peer_);
  // Every wait ends after a tick, so that a stop and the bounds are seen; a receive that waits
  // by itself makes each request one receive and one send.
  socket_.SetReceiveTimeout(kTickMs);
  std::string_view body;
  for (;;) {
    if (StreamHasPart()) {
      if (!SendStreamPart(stop) || !Enter(Activity::kAwaitingRequest)) break;
      idle_since_ = Clock::now();
      continue;
    }
    if (!Wait(stop, &body)) break;
    const bool goes_on = Gather(body);
    if (!Answer(stop) || !goes_on || !Enter(Activity::kAwaitingRequest)) break;
    idle_since_ = Clock::now();
  }
  log_.Event(peer_ + " " + reason_);
}

bool Session::Wait(const std::atomic<bool>& stop, std::string_view* body) {
  while (!stop) {
    // A frame begun must be complete within its bound, the handshake within its own.
    Deadline wait_end = DeadlineAfter(kTickMs);
    const bool inside = reader_.InsideFrame();
    const Deadline frame_end = reader_.began() + std::chrono::milliseconds(limits_.frame_ms);
    if (inside) wait_end = std::min(wait_end, frame_end);
    if (!greeted_) wait_end = std::min(wait_end, handshake_end_);
    const Status read = reader_.Next(socket_, wait_end, body);
    if (read.ok()) return Enter(Activity::kServing);
    if (!read.timed_out()) {
      // Shut down by the server to take it back, or ended by the peer.
      if (state_.Look().taken_back) return End(TakenBack());
      return End(read.closed() && read.Message().empty() ? "closed by the peer"
                                                         : "dropped: " + read.Message());
    }
    // The peer keeps the simulator waiting from the first byte of its frame on.
    if (activity_ == Activity::kAwaitingRequest && reader_.InsideFrame() &&
        !Enter(Activity::kAwaitingFrame, reader_.began())) {
      return false;
    }
    const auto now = Clock::now();
    if (!greeted_ && now >= handshake_end_) {
      return End("dropped: no handshake within " + std::to_string(limits_.handshake_ms) + " ms");
    }
    if (inside && now >= frame_end) {
      return End("dropped: frame incomplete after " + std::to_string(limits_.frame_ms) + " ms");
    }
    if (activity_ == Activity::kAwaitingRequest &&
        now - idle_since_ >= std::chrono::milliseconds(limits_.idle_ms)) {
      return End("dropped: idle for " + std::to_string(limits_.idle_ms) + " ms");
    }
  }
  return End("stopping");
}

bool Session::Gather(std::string_view body) {
  batch_.Clear();
  bool goes_on = true;
  for (;;) {
    if (const Status decoded = protocol::DecodeRequest(body, &request_); !decoded.ok()) {
      goes_on = End("dropped: malformed frame: " + decoded.Message());
      break;
    }
    if (!greeted_ && request_.op != protocol::Op::kHello) {
      goes_on = End("dropped: request before the handshake");
      break;
    }
    if (greeted_ && protocol::VersionOf(request_.op) > spoken_) {
      goes_on = End(std::string("dropped: ") + protocol::OpName(request_.op) +
                    " is not in protocol version " + std::to_string(spoken_));
      break;
    }
    if (request_.op == protocol::Op::kStreamCredit) {
      // No answer; credit that arrives after the stream ended is simply late.
      if (stream_.open) {
        stream_.credit = std::min(protocol::kMaxStreamCredit, stream_.credit + request_.credit);
      }
      if (!reader_.HasFrame()) break;
      if (const Status read = reader_.Next(socket_, DeadlineAfter(limits_.frame_ms), &body);
          !read.ok()) {
        goes_on = End("dropped: " + read.Message());
        break;
      }
      continue;
    }
    // Any other request ends the stream: the link has gone on to something else.
    stream_.open = false;
    if (faults_.CountRequest()) {
      goes_on = End("dropped by fault: " + std::string(protocol::OpName(request_.op)));
      break;
    }
    if (request_.op == protocol::Op::kStreamPluTotals) {
      // Its parts go out once the answers before it have.
      stream_ = {true, true, request_.sequence, request_.number, request_.credit};
      break;
    }
    // What follows a handshake waits for its answer.
    const bool follows = request_.op != protocol::Op::kHello && reader_.HasFrame();
    if (Status added = batch_.Add(body, request_, !follows); !added.ok()) {
      goes_on = End("dropped: cannot encode the answer: " + added.Message());
      break;
    }
    if (!follows || batch_.full()) break;
    // A whole frame is buffered: nothing is received, so the bodies before stay in place.
    if (const Status read = reader_.Next(socket_, DeadlineAfter(limits_.frame_ms), &body);
        !read.ok()) {
      goes_on = End("dropped: " + read.Message());
      break;
    }
  }
  if (Status committed = batch_.Commit(); !committed.ok()) {
    goes_on = End("dropped: cannot encode the answer: " + committed.Message());
  }
  return goes_on;
}

bool Session::Answer(const std::atomic<bool>& stop) {
  const std::string_view frames = batch_.frames();
  const auto& answered = batch_.answered();
  size_t sent = 0;
  Clock::time_point unsent_since;
  for (size_t i = 0; i < answered.size(); ++i) {
    const RequestBatch::Answered& answer = answered[i];
    log_.Request(peer_ + " " + Describe(answer));
    Delay(faults_.delay_ms(), stop);
    if (sent == (i == 0 ? 0 : answered[i - 1].end)) unsent_since = Clock::now();
    const bool refused = answer.op == protocol::Op::kHello && answer.result != 0;
    // Answers go out together while more are ready, within the time above; a delayed answer
    // goes out by itself, never held back for the next one's delay.
    const bool delayed = faults_.delay_ms() > 0;
    if (refused || delayed || i + 1 == answered.size() ||
        Clock::now() - unsent_since >= kAnswerBatchTime) {
      if (!Send(frames.substr(sent, answer.end - sent))) return false;
      sent = answer.end;
    }
    if (refused) {
      return End("refused: the peer speaks protocol version " + std::to_string(answer.number) +
                 ", this simulator version " + std::to_string(version_));
    }
    if (answer.op == protocol::Op::kHello) {
      greeted_ = true;
      spoken_ = static_cast<uint16_t>(std::min<int32_t>(answer.number, version_));
    }
  }
  return true;
}

bool Session::StreamHasPart() {
  if (!stream_.open) return false;
  if (stream_.first) return true;
  if (stream_.credit == 0) return false;
  // A request that came in meanwhile is taken first: it may end the stream.
  reader_.Poll(socket_);
  return !reader_.HasFrame();
}

bool Session::SendStreamPart(const std::atomic<bool>& stop) {
  if (stop) return End("stopping");
  if (!stream_.first && faults_.CountRequest()) return End("dropped by fault: StreamPLUTotals");
  stream_.first = false;
  if (!Enter(Activity::kServing)) return false;
  protocol::Request many;
  many.op = protocol::Op::kStreamPluTotals;
  many.sequence = stream_.sequence;
  many.number = stream_.after;
  many.credit = std::max<uint32_t>(stream_.credit, 1);
  const protocol::Answer part = service_.Handle(many);
  const size_t count = part.totals_list.size();
  stream_.credit -= std::min<uint32_t>(stream_.credit, static_cast<uint32_t>(count));
  if (count == 0 || !protocol::TotalsGoOn(part.totals_list.back())) {
    stream_.open = false;
  } else {
    stream_.after = part.totals_list.back().next;
  }
  log_.Request(peer_ + " StreamPLUTotals " + std::to_string(many.number) + " -> " +
               std::to_string(count) + (stream_.open ? " PLUs" : " PLUs, the end"));
  Delay(faults_.delay_ms(), stop);
  std::string frame;
  if (const Status encoded = protocol::EncodeAnswer(part, &frame); !encoded.ok()) {
    return End("dropped: cannot encode the answer: " + encoded.Message());
  }
  return Send(frame);
}

bool Session::Send(std::string_view bytes) {
  if (!Enter(Activity::kAwaitingTaker)) return false;
  if (const Status sent = socket_.SendAll(bytes, DeadlineAfter(limits_.frame_ms)); !sent.ok()) {
    // Taken back while it waited: the server shut the socket down.
    if (state_.Look().taken_back) return End(TakenBack());
    return End("dropped: " + sent.Message());
  }
  return Enter(Activity::kServing);
}

bool Session::Enter(Activity activity, Clock::time_point since) {
  if (!state_.Set(activity, since)) return End(TakenBack());
  activity_ = activity;
  return true;
}

bool Session::End(std::string reason) {
  if (reason_.empty()) reason_ = std::move(reason);
  return false;
}

std::string Session::TakenBack() const {
  std::string what;
  int ms = limits_.take_back_stalled_ms;
  switch (activity_) {
    case Activity::kAwaitingRequest:
      what = "idle";
      ms = limits_.take_back_idle_ms;
      break;
    case Activity::kAwaitingHandshake:
      what = "without a handshake";
      break;
    case Activity::kAwaitingFrame:
      what = "inside a frame";
      break;
    case Activity::kAwaitingTaker:
      what = "with an answer not taken";
      break;
    case Activity::kServing:
      break;
  }
  return "dropped: " + what + " for " + std::to_string(ms) + " ms or more while all " +
         std::to_string(limits_.max_connections) +
         " places were taken, to make room for a new client";
}

}  // namespace velk::sim
