// The simulator's side of the protocol: the requests any client on its port sends, decoded and
// then served by the simulated scale on a fresh in-memory store.
//
// Input: a stream of frames, served in turn as one connection would be. Properties, for every
// frame body:
// - a body the decoder refuses comes with a reason;
// - a request it accepts encodes again, and that frame decodes to the same request;
// - the scale answers every accepted request but a stream's credit, with its operation and its
//   sequence number, by an answer that encodes and decodes back to itself, so a record that was
//   accepted can always be read back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "frame_stream.h"
#include "sim/faults.h"
#include "sim/log.h"
#include "sim/scale_service.h"
#include "sim/store.h"

namespace {

namespace protocol = velk::protocol;
namespace sim = velk::sim;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<sim::Store> store;
  FUZZ_CHECK(sim::Store::Open(":memory:", &store).ok());
  sim::Faults faults;
  std::ostringstream log_text;
  sim::Log log(log_text, false);
  sim::ScaleService service(*store, faults, log);

  ForEachFrame(
      std::string_view(reinterpret_cast<const char*>(data), size), [&](std::string_view body) {
        protocol::Request request;
        if (velk::Status decoded = protocol::DecodeRequest(body, &request); !decoded.ok()) {
          FUZZ_CHECK(decoded.invalid() && !decoded.Message().empty());
          return;
        }
        std::string frame;
        FUZZ_CHECK(protocol::EncodeRequest(request, &frame).ok());
        protocol::Request again;
        FUZZ_CHECK(protocol::DecodeRequest(BodyOf(frame), &again).ok());
        FUZZ_CHECK(again == request);

        // A stream's credit is answered by no frame of its own.
        if (request.op == protocol::Op::kStreamCredit) return;
        const protocol::Answer answer = service.Handle(request);
        FUZZ_CHECK(answer.op == request.op);
        FUZZ_CHECK(answer.sequence == request.sequence);
        std::string answer_frame;
        FUZZ_CHECK(protocol::EncodeAnswer(answer, &answer_frame).ok());
        protocol::Answer decoded;
        FUZZ_CHECK(protocol::DecodeAnswer(BodyOf(answer_frame), &decoded).ok());
        FUZZ_CHECK(decoded == answer);
      });
  return 0;
}
