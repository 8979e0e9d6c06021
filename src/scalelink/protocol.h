// The wire protocol between a scale link and a scale (or the simulator): one codec for both
// ends. docs/protocol.md describes the bytes.
//
// A frame is a u32 big-endian length, then that many bytes: a u8 message type and its payload.
// Every request has exactly one answer, whose type is the request's type with the high bit set,
// but for the totals stream of version 4: StreamPLUTotals is answered by parts, one after
// another, as far as the credit granted allows, and StreamCredit grants more and has no answer
// of its own.
// Every message but the handshake carries, right after its type, the request's sequence number,
// which the answer echoes; the handshake keeps the form of every version, so that peers of
// different versions can tell each other so.
// Decoding checks every length and count against its bound before it allocates anything, and
// rejects a frame with bytes left over.
#ifndef VELKCONS_SCALELINK_PROTOCOL_H_
#define VELKCONS_SCALELINK_PROTOCOL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "scalelink/records.h"
#include "scalelink/velksm_tlb.h"

namespace velk::protocol {

constexpr uint32_t kMagic = 0x56454C4B;  // "VELK", opens the handshake
// 2: sequence numbers; text that is not valid UTF-8 is malformed. 3: ReadPLUTotals.
// 4: WritePLUChained; the totals stream (StreamPLUTotals, StreamCredit).
constexpr uint16_t kVersion = 4;
// The oldest version this end still speaks: a peer of version 2 is served without ReadPLUTotals.
constexpr uint16_t kOldestVersion = 2;
// The most PLUs whose totals one ReadPLUTotals answer carries.
constexpr uint16_t kMaxTotalsPerAnswer = 1024;
// The most PLUs a totals stream may have granted and not yet sent.
constexpr uint32_t kMaxStreamCredit = 1u << 20;
constexpr size_t kFrameHeaderBytes = 4;
constexpr uint32_t kMaxFrameBytes = 1u << 20;  // a frame body over 1 MiB is malformed
constexpr uint8_t kAnswerBit = 0x80;

enum class Op : uint8_t {
  kHello = 0x01,
  kReadPlu = 0x02,
  kWritePlu = 0x03,
  kReadText = 0x04,
  kWriteText = 0x05,
  kReadShopName = 0x06,
  kWriteShopName = 0x07,
  kReadLabelFormat = 0x08,
  kWriteLabelFormat = 0x09,
  kReadNextPluTotal = 0x0A,
  kRunCommand = 0x0B,
  // Version 3: the totals of up to `count` PLUs from after_plu on, each as ReadNextPLUTotal
  // would answer for the PLU before it, in one answer.
  kReadPluTotals = 0x0C,
  // Version 4: WritePLU as a write of a chain, which the scale applies only while no earlier
  // write of the same chain on the connection was refused (a negative result).
  kWritePluChained = 0x0D,
  // Version 4, the totals stream. The totals from after_plu on, as ReadPLUTotals gives them, in
  // parts sent one after another without a request each, while the stream has credit: `credit`
  // PLUs at first. The parts end with the part that ends the download (as a ReadPLUTotals
  // answer ends), or when any other request than StreamCredit arrives.
  kStreamPluTotals = 0x0E,
  // Grants the open stream `credit` PLUs more; no answer. With no stream open it does nothing.
  kStreamCredit = 0x0F,
};

// The interface's name of the operation ("ReadPLU", "RunCommand"; "Hello" for the handshake),
// or null for a value that names no operation.
const char* OpName(Op op);

// The operation of the interface that `op` does at the scale: kWritePlu for kWritePluChained,
// `op` itself otherwise. The scale's faults and tables treat both alike.
constexpr Op CallOf(Op op) { return op == Op::kWritePluChained ? Op::kWritePlu : op; }

// The first protocol version that has `op`.
constexpr uint16_t VersionOf(Op op) {
  switch (op) {
    case Op::kReadPluTotals:
      return 3;
    case Op::kWritePluChained:
      return 4;
    default:
      return kOldestVersion;
  }
}

struct Request {
  Op op = Op::kHello;
  uint16_t version = kVersion;  // kHello
  uint32_t sequence = 0;        // all but kHello: 1 for a connection's first request, and so on
  // The record or label number; after_plu for kReadNextPluTotal; the code for kRunCommand.
  int32_t number = 0;
  PluRecord plu;             // kWritePlu
  TextRecord text;           // kWriteText
  ShopNameRecord shop_name;  // kWriteShopName
  LabelLayout layout{};      // kWriteLabelFormat
  uint16_t count = 0;        // kReadPluTotals: the most PLUs the answer may carry, at least 1
  uint32_t chain = 0;        // kWritePluChained: the chain the write belongs to
  uint32_t credit = 0;       // kStreamPluTotals, kStreamCredit: 1 to kMaxStreamCredit PLUs

  friend bool operator==(const Request&, const Request&) = default;
};

// One PLU of a ReadPLUTotals answer: what ReadNextPLUTotal would have answered.
struct TotalsAnswer {
  int32_t next = 0;
  bool delivered = false;
  TotalsRecord totals;

  friend bool operator==(const TotalsAnswer&, const TotalsAnswer&) = default;
};

struct Answer {
  Op op = Op::kHello;
  uint16_t version = kVersion;  // kHello: the scale's version
  uint32_t sequence = 0;        // all but kHello: the sequence number of the request answered
  // The scale's result (result_codes.h); the next PLU number for kReadNextPluTotal.
  int32_t result = 0;
  // Reads: whether the record follows. A read that delivers nothing carries only the result.
  bool delivered = false;
  PluRecord plu;             // kReadPlu
  TextRecord text;           // kReadText
  ShopNameRecord shop_name;  // kReadShopName
  LabelLayout layout{};      // kReadLabelFormat
  TotalsRecord totals;       // kReadNextPluTotal
  // kReadPluTotals, in the order the scale handed them out: after each but the last, the next
  // answers ReadNextPLUTotal of the PLU before it. The last is the end of the totals (or of what
  // the scale could give), or the PLU whose (4, 4) status says it is the last one, or simply
  // the count asked for. Each part of kStreamPluTotals the same, within the stream's credit.
  std::vector<TotalsAnswer> totals_list;

  friend bool operator==(const Answer&, const Answer&) = default;
};

// Whether the download goes on after this PLU of a ReadPLUTotals answer or a stream's part: it
// delivered, names a next PLU, no value failed, and its (4, 4) status says more follow. The
// PLUs after one that does not go on are not asked for.
bool TotalsGoOn(const TotalsAnswer& one);

// A whole frame, header included; invalid() when a text is over its bound or the body over the
// frame's.
Status EncodeRequest(const Request& request, std::string* frame);
Status EncodeAnswer(const Answer& answer, std::string* frame);

// The body length in a frame header of kFrameHeaderBytes; invalid() when it is 0 or over
// kMaxFrameBytes.
Status DecodeFrameLength(std::string_view header, uint32_t* length);

// A frame body (type and payload); invalid() saying what is wrong with it, `*request` or
// `*answer` then left as it was.
Status DecodeRequest(std::string_view body, Request* request);
Status DecodeAnswer(std::string_view body, Answer* answer);

}  // namespace velk::protocol

#endif  // VELKCONS_SCALELINK_PROTOCOL_H_
