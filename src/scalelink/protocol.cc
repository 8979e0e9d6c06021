/*
 * Turns Request and Answer values into framed bytes and back. FrameBuilder opens a frame with room
 * for the length and the type byte, the Put overloads append the fields, and Finish fills in the
 * length. On the way back DecodeFrameLength bounds the length, and Decode checks the type byte and
 * fills a fresh message through the Get overloads. Many single reads and writes go unchecked,
 * because the reader and writer keep a failure that is asked for at the end.
 */
#include "scalelink/protocol.h"

#include <array>
#include <utility>

#include "scalelink/scale_memory.h"
#include "scalelink/wire_format.h"

namespace velk::protocol {
namespace {

// Fixed-size tables go on the wire as a count and the elements; a shorter count leaves the
// remaining elements at their defaults, a longer one is malformed.
template <size_t N>
void PutTexts(WireWriter& w, const std::array<std::u16string, N>& texts, const char* field) {
  w.Count(N);
  for (const std::u16string& text : texts) w.Text(text, kMaxFieldText, field);
}

template <size_t N>
void PutInts(WireWriter& w, const std::array<int32_t, N>& values) {
  w.Count(N);
  for (int32_t value : values) w.I32(value);
}

template <size_t N>
bool GetTexts(WireReader& r, const char* field, std::array<std::u16string, N>* texts) {
  size_t count = 0;
  if (!r.Count(N, field, &count)) return false;
  for (size_t i = 0; i < count; ++i) r.Text(kMaxFieldText, field, &(*texts)[i]);
  return r.ok();
}

template <size_t N>
bool GetInts(WireReader& r, const char* field, std::array<int32_t, N>* values) {
  size_t count = 0;
  if (!r.Count(N, field, &count)) return false;
  for (size_t i = 0; i < count; ++i) r.I32(&(*values)[i]);
  return r.ok();
}

// Get below reads these fields in the same order, so a field added here needs its read at the same
// place there. A text over kMaxFieldText is not reported here; FrameBuilder::Finish returns the
// writer's failure.
void Put(WireWriter& w, const PluRecord& plu) {
  PutTexts(w, plu.name, "PLU name");
  PutInts(w, plu.name_font);
  w.Text(plu.unit_price, kMaxFieldText, "unit price");
  w.Bool(plu.weighed);
  w.Text(plu.used_by_date, kMaxFieldText, "used-by date");
  w.I32(plu.mg_depart);
  w.I32(plu.label_format);
  w.I32(plu.barcode_format);
  w.Text(plu.ean_data, kMaxFieldText, "EAN data");
  PutTexts(w, plu.time_print, "time print");
  PutTexts(w, plu.ingredient, "ingredient");
  PutInts(w, plu.ingredient_font);
}

// Returns only the last read's result. Earlier failures are left in r, where Decode finds them
// through Done.
bool Get(WireReader& r, PluRecord* plu) {
  GetTexts(r, "PLU name", &plu->name);
  GetInts(r, "PLU name font", &plu->name_font);
  r.Text(kMaxFieldText, "unit price", &plu->unit_price);
  r.Bool(&plu->weighed);
  r.Text(kMaxFieldText, "used-by date", &plu->used_by_date);
  r.I32(&plu->mg_depart);
  r.I32(&plu->label_format);
  r.I32(&plu->barcode_format);
  r.Text(kMaxFieldText, "EAN data", &plu->ean_data);
  GetTexts(r, "time print", &plu->time_print);
  GetTexts(r, "ingredient", &plu->ingredient);
  return GetInts(r, "ingredient font", &plu->ingredient_font);
}

void Put(WireWriter& w, const TextRecord& text) {
  w.Text(text.text, kMaxFieldText, "label text");
  w.I32(text.font);
  w.I32(text.label);
}

bool Get(WireReader& r, TextRecord* text) {
  r.Text(kMaxFieldText, "label text", &text->text);
  r.I32(&text->font);
  return r.I32(&text->label);
}

void Put(WireWriter& w, const ShopNameRecord& shop) {
  PutTexts(w, shop.name, "shop name");
  PutInts(w, shop.font);
  w.I32(shop.label);
}

bool Get(WireReader& r, ShopNameRecord* shop) {
  GetTexts(r, "shop name", &shop->name);
  GetInts(r, "shop name font", &shop->font);
  return r.I32(&shop->label);
}

// LabelLayout is itself an array of int32_t, so the table helpers take it whole, count included.
void Put(WireWriter& w, const LabelLayout& layout) { PutInts(w, layout); }

bool Get(WireReader& r, LabelLayout* layout) { return GetInts(r, "label layout", layout); }

constexpr size_t kTotalsValues = kTotalsRows * kTotalsRows;

void Put(WireWriter& w, const TotalsRecord& totals) {
  w.I32(totals.plu);
  w.Text(totals.ean, kMaxFieldText, "totals EAN");
  w.Text(totals.mg, kMaxFieldText, "totals MG");
  // The count is of cells, not of single values: each cell is a text followed by its status, row
  // after row.
  w.Count(kTotalsValues);
  for (int i = 0; i < kTotalsRows; ++i) {
    for (int j = 0; j < kTotalsRows; ++j) {
      w.Text(totals.values[i][j], kMaxFieldText, "totals value");
      w.I32(totals.status[i][j]);
    }
  }
  w.Text(totals.date, kMaxFieldText, "totals date");
}

bool Get(WireReader& r, TotalsRecord* totals) {
  r.I32(&totals->plu);
  r.Text(kMaxFieldText, "totals EAN", &totals->ean);
  r.Text(kMaxFieldText, "totals MG", &totals->mg);
  size_t count = 0;
  if (!r.Count(kTotalsValues, "totals values", &count)) return false;
  // Unfolds the flat index the way the writer laid it out: k = kTotalsRows is row 1, column 0. The
  // bound on count keeps the row inside the table; after a shorter count the remaining cells keep
  // their defaults.
  for (size_t k = 0; k < count; ++k) {
    r.Text(kMaxFieldText, "totals value", &totals->values[k / kTotalsRows][k % kTotalsRows]);
    r.I32(&totals->status[k / kTotalsRows][k % kTotalsRows]);
  }
  return r.Text(kMaxFieldText, "totals date", &totals->date);
}

template <typename Record>
void PutDelivered(WireWriter& w, bool delivered, const Record& record) {
  w.Bool(delivered);
  if (delivered) Put(w, record);
}

constexpr size_t kTypicalFrameBytes = 512;

// Reserves the frame header, then fills it in once the body is complete.
class FrameBuilder {
 public:
  // Whatever the string held is dropped, so a caller can use one string for many frames. The zero
  // header keeps the place, and the type lands behind it as the body's first byte.
  FrameBuilder(std::string* frame, uint8_t type) : frame_(frame), writer_(frame) {
    // Room for a whole PLU record up front: growing step by step costs several copies.
    frame_->reserve(kTypicalFrameBytes);
    frame_->assign(kFrameHeaderBytes, '\0');
    writer_.U8(type);
  }
  WireWriter& writer() { return writer_; }

  // On a failure the header stays zero, a length that DecodeFrameLength refuses.
  Status Finish() {
    if (!writer_.ok()) return writer_.status();
    // The length counts the type byte but not the header. A Hello request has a body of 1 + 4 + 2
    // = 7 bytes, so the frame takes 11 and its header says 7.
    size_t body = frame_->size() - kFrameHeaderBytes;
    if (body > kMaxFrameBytes) {
      return Status::Invalid("message of " + std::to_string(body) +
                             " bytes is over the frame bound");
    }
    std::string header;
    // A second writer, since writer_ would append at the end. The new header is as long as the
    // placeholder, so the body does not move.
    WireWriter(&header).U32(static_cast<uint32_t>(body));
    frame_->replace(0, kFrameHeaderBytes, header);
    return Status();
  }

 private:
  std::string* frame_;
  WireWriter writer_;
};

// OpName names every operation, so that a new one is a type at once.
bool IsOp(uint8_t type) { return OpName(static_cast<Op>(type)) != nullptr; }

// The message type that opens `body`, which must be a request (answer == false) or an answer.
bool GetType(WireReader& r, bool answer, Op* op) {
  uint8_t type = 0;
  if (!r.U8(&type)) return false;
  // One byte carries both operation and direction: the answer bit is split off, and what remains
  // must be a known operation.
  bool is_answer = (type & kAnswerBit) != 0;
  uint8_t op_value = type & static_cast<uint8_t>(~kAnswerBit);
  if (is_answer != answer || !IsOp(op_value)) {
    return r.Fail("message type " + std::to_string(type) + " is not " +
                  (answer ? "an answer" : "a request"));
  }
  *op = static_cast<Op>(op_value);
  return true;
}

void GetMagic(WireReader& r) {
  uint32_t magic = 0;
  // Compared only after a good read, so a body that ends early keeps its own error.
  if (r.U32(&magic) && magic != kMagic) r.Fail("handshake without the protocol's magic");
}

// A read's answer: whether the record follows, then the record.
template <typename Record>
void GetDelivered(WireReader& r, bool* delivered, Record* record) {
  if (r.Bool(delivered) && *delivered) Get(r, record);
}

// Fills a local message and moves it out only when the whole body was good, so *out is untouched
// on failure. Done is asked even when GetType refused the type, and r.status() then brings that
// failure back.
template <typename Message, typename Fill>
Status Decode(std::string_view body, bool answer, Message* out, Fill fill) {
  WireReader r(body);
  Message decoded;
  if (GetType(r, answer, &decoded.op)) fill(r, decoded);
  if (!r.Done()) return r.status();
  *out = std::move(decoded);
  return Status();
}

}  // namespace

const char* OpName(Op op) {
  // There is no default label, so a compiler can warn when a new Op lacks a name. A value that is
  // not listed falls through to the nullptr below, which IsOp takes as unknown.
  switch (op) {
    case Op::kHello:
      return "Hello";
    case Op::kReadPlu:
      return "ReadPLU";
    case Op::kWritePlu:
      return "WritePLU";
    case Op::kReadText:
      return "ReadText";
    case Op::kWriteText:
      return "WriteText";
    case Op::kReadShopName:
      return "ReadShopName";
    case Op::kWriteShopName:
      return "WriteShopName";
    case Op::kReadLabelFormat:
      return "ReadLabelFormat";
    case Op::kWriteLabelFormat:
      return "WriteLabelFormat";
    case Op::kReadNextPluTotal:
      return "ReadNextPLUTotal";
    case Op::kRunCommand:
      return "RunCommand";
    case Op::kReadPluTotals:
      return "ReadPLUTotals";
    case Op::kWritePluChained:
      return "WritePLUChained";
    case Op::kStreamPluTotals:
      return "StreamPLUTotals";
    case Op::kStreamCredit:
      return "StreamCredit";
  }
  return nullptr;
}

// Tells whether a totals answer leads on to another PLU. That takes a delivered record, a valid
// next number, no negative status in the table and a positive status in its last cell; a 0 there
// ends the run even when next is valid.
bool TotalsGoOn(const TotalsAnswer& one) {
  if (!one.delivered || !IsPluNumber(one.next)) return false;
  for (const auto& row : one.totals.status) {
    for (int32_t status : row) {
      if (status < 0) return false;
    }
  }
  return one.totals.status[kTotalsRows - 1][kTotalsRows - 1] > 0;
}

Status EncodeRequest(const Request& request, std::string* frame) {
  FrameBuilder builder(frame, static_cast<uint8_t>(request.op));
  WireWriter& w = builder.writer();
  // Hello has its own layout, without sequence and number, and returns before they are written.
  if (request.op == Op::kHello) {
    w.U32(kMagic);
    w.U16(request.version);
    return builder.Finish();
  }
  w.U32(request.sequence);
  w.I32(request.number);
  switch (request.op) {
    case Op::kWritePlu:
      Put(w, request.plu);
      break;
    case Op::kWriteText:
      Put(w, request.text);
      break;
    case Op::kWriteShopName:
      Put(w, request.shop_name);
      break;
    case Op::kWriteLabelFormat:
      Put(w, request.layout);
      break;
    case Op::kReadPluTotals:
      // Written as given; DecodeRequest refuses 0 or more than kMaxTotalsPerAnswer, so the caller
      // must stay within that.
      w.U16(request.count);
      break;
    case Op::kWritePluChained:
      w.U32(request.chain);
      Put(w, request.plu);
      break;
    case Op::kStreamPluTotals:
    case Op::kStreamCredit:
      w.U32(request.credit);
      break;
    // Sequence and number are the whole request for these. Hello has returned already and only
    // completes the switch.
    case Op::kHello:
    case Op::kReadPlu:
    case Op::kReadText:
    case Op::kReadShopName:
    case Op::kReadLabelFormat:
    case Op::kReadNextPluTotal:
    case Op::kRunCommand:
      break;
  }
  return builder.Finish();
}

Status EncodeAnswer(const Answer& answer, std::string* frame) {
  FrameBuilder builder(frame, static_cast<uint8_t>(answer.op) | kAnswerBit);
  WireWriter& w = builder.writer();
  if (answer.op == Op::kHello) {
    w.U32(kMagic);
    w.U16(answer.version);
    w.I32(answer.result);
    return builder.Finish();
  }
  w.U32(answer.sequence);
  w.I32(answer.result);
  switch (answer.op) {
    case Op::kReadPlu:
      PutDelivered(w, answer.delivered, answer.plu);
      break;
    case Op::kReadText:
      PutDelivered(w, answer.delivered, answer.text);
      break;
    case Op::kReadShopName:
      PutDelivered(w, answer.delivered, answer.shop_name);
      break;
    case Op::kReadLabelFormat:
      PutDelivered(w, answer.delivered, answer.layout);
      break;
    case Op::kReadNextPluTotal:
      PutDelivered(w, answer.delivered, answer.totals);
      break;
    case Op::kReadPluTotals:
    case Op::kStreamPluTotals:
      // Each entry carries its own next number and delivered flag, so a PLU without a record
      // leaves the others readable.
      w.Count(answer.totals_list.size());
      for (const TotalsAnswer& one : answer.totals_list) {
        w.I32(one.next);
        PutDelivered(w, one.delivered, one.totals);
      }
      break;
    case Op::kHello:
    case Op::kWritePlu:
    case Op::kWritePluChained:
    case Op::kWriteText:
    case Op::kWriteShopName:
    case Op::kWriteLabelFormat:
    case Op::kRunCommand:
    // StreamCredit has no answer: the scale never makes one.
    case Op::kStreamCredit:
      break;
  }
  return builder.Finish();
}

// ReadFrame and FrameReader size their receives by this value, so the bound also limits the memory
// that one frame takes. *length is written only on success.
Status DecodeFrameLength(std::string_view header, uint32_t* length) {
  WireReader r(header);
  uint32_t value = 0;
  if (!r.U32(&value) || !r.Done()) return r.status().Within("frame header");
  // A length of 0 is refused because a body holds at least its type byte.
  if (value == 0 || value > kMaxFrameBytes) {
    return Status::Invalid("frame length " + std::to_string(value) + " is outside 1 to " +
                           std::to_string(kMaxFrameBytes));
  }
  *length = value;
  return Status();
}

Status DecodeRequest(std::string_view body, Request* request) {
  return Decode(body, false, request, [](WireReader& r, Request& decoded) {
    if (decoded.op == Op::kHello) {
      GetMagic(r);
      r.U16(&decoded.version);
      return;
    }
    r.U32(&decoded.sequence);
    r.I32(&decoded.number);
    switch (decoded.op) {
      case Op::kWritePlu:
        Get(r, &decoded.plu);
        break;
      case Op::kWriteText:
        Get(r, &decoded.text);
        break;
      case Op::kWriteShopName:
        Get(r, &decoded.shop_name);
        break;
      case Op::kWriteLabelFormat:
        Get(r, &decoded.layout);
        break;
      case Op::kReadPluTotals:
        // The range is judged only after a good read; otherwise a body cut short would also be
        // faulted for a count it never gave. The ends of the range, 1 and kMaxTotalsPerAnswer,
        // pass.
        if (r.U16(&decoded.count) && (decoded.count == 0 || decoded.count > kMaxTotalsPerAnswer)) {
          r.Fail("ReadPLUTotals asks for " + std::to_string(decoded.count) + " PLUs, not 1 to " +
                 std::to_string(kMaxTotalsPerAnswer));
        }
        break;
      case Op::kWritePluChained:
        r.U32(&decoded.chain);
        Get(r, &decoded.plu);
        break;
      case Op::kStreamPluTotals:
      case Op::kStreamCredit:
        if (r.U32(&decoded.credit) && (decoded.credit == 0 || decoded.credit > kMaxStreamCredit)) {
          // OpName cannot give null here, since GetType let only named operations through.
          r.Fail(std::string(OpName(decoded.op)) + " grants " + std::to_string(decoded.credit) +
                 " PLUs, not 1 to " + std::to_string(kMaxStreamCredit));
        }
        break;
      case Op::kHello:
      case Op::kReadPlu:
      case Op::kReadText:
      case Op::kReadShopName:
      case Op::kReadLabelFormat:
      case Op::kReadNextPluTotal:
      case Op::kRunCommand:
        break;
    }
  });
}

Status DecodeAnswer(std::string_view body, Answer* answer) {
  return Decode(body, true, answer, [](WireReader& r, Answer& decoded) {
    // The Hello answer has a version where the others have a sequence, so it is read apart: magic,
    // version, result.
    if (decoded.op == Op::kHello) {
      GetMagic(r);
      r.U16(&decoded.version);
      r.I32(&decoded.result);
      return;
    }
    r.U32(&decoded.sequence);
    r.I32(&decoded.result);
    switch (decoded.op) {
      case Op::kReadPlu:
        GetDelivered(r, &decoded.delivered, &decoded.plu);
        break;
      case Op::kReadText:
        GetDelivered(r, &decoded.delivered, &decoded.text);
        break;
      case Op::kReadShopName:
        GetDelivered(r, &decoded.delivered, &decoded.shop_name);
        break;
      case Op::kReadLabelFormat:
        GetDelivered(r, &decoded.delivered, &decoded.layout);
        break;
      case Op::kReadNextPluTotal:
        GetDelivered(r, &decoded.delivered, &decoded.totals);
        break;
      case Op::kStreamCredit:
        // GetType knows this operation and lets it pass with the answer bit, so the refusal has to
        // come here.
        r.Fail("StreamCredit has no answer");
        break;
      case Op::kReadPluTotals:
      case Op::kStreamPluTotals: {
        size_t count = 0;
        // The bound comes before the resize, so a wrong count cannot claim memory. The break
        // leaves the switch with the failure kept in r.
        if (!r.Count(kMaxTotalsPerAnswer, "PLU totals", &count)) break;
        decoded.totals_list.resize(count);
        for (TotalsAnswer& one : decoded.totals_list) {
          r.I32(&one.next);
          GetDelivered(r, &one.delivered, &one.totals);
        }
        break;
      }
      case Op::kHello:
      case Op::kWritePlu:
      case Op::kWritePluChained:
      case Op::kWriteText:
      case Op::kWriteShopName:
      case Op::kWriteLabelFormat:
      case Op::kRunCommand:
        break;
    }
  });
}

}  // namespace velk::protocol
