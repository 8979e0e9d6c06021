/*
 * Answers each scale call from in-memory tables. An operation first checks whether the link is
 * broken, then asks the test's fault hook, and only then touches a table; link trouble comes back
 * as a failing status, while a scale's refusal comes back as a good status with a code in the
 * result. Reads load the inherited current record and writes store a copy of it. The pipelined
 * calls run these same plain operations at sending time and queue the outcomes, so a collect call
 * only hands out what was settled earlier.
 */
#include "testing/scalelink/fake_scale.h"

#include "scalelink/result_codes.h"
#include "scalelink/scale_commands.h"

namespace velk {

std::optional<int32_t> FakeScale::Fault(std::string_view op, int32_t number) const {
  // An unset hook must not be called, since an empty std::function throws. Callers test whether a
  // value is present, not what it is, so a scripted 0 still replaces the operation.
  return fault ? fault(op, number) : std::nullopt;
}

HRESULT FakeScale::LinkFailure(int32_t* result) {
  // Every kind is withdrawn, not just the one being read, so that after a lost connection no
  // getter goes on serving a record loaded before it.
  for (Kind kind : {Kind::kPlu, Kind::kText, Kind::kShopName, Kind::kTotals}) Undelivered(kind);
  *result = kResultConnectionLost;
  return kVelkEConnectionLost;
}

HRESULT FakeScale::Answer(int32_t scripted, int32_t* result) {
  // Link codes lie at or below the threshold, so they need the failing status as well; a code
  // above it is an ordinary answer from a working link.
  if (scripted <= kResultLinkFailure) return LinkFailure(result);
  *result = scripted;
  return kSOk;
}

uint32_t FakeScale::Release() {
  ++releases;
  // The base class is not told of this release, so its count stays as it was; the returned 1 tells
  // the caller that a reference remains.
  if (keep_alive) return 1;
  return LocalRecordLink::Release();
}

HRESULT FakeScale::set_IPAddress(const std::u16string& address) {
  ip_address = address;
  return kSOk;
}

HRESULT FakeScale::set_Connected(TOLEBOOL value) {
  // Disconnecting leaves a broken link broken and the chain state alone; only the connecting path
  // below resets them.
  if (value == 0) {
    connected = false;
    return kSOk;
  }
  connected = connect_status == kSOk;
  // A failed connect keeps the link broken, so later operations go on failing until a connect
  // succeeds.
  if (connected) link_broken = false;
  chain_begun_ = chain_broken_ = false;
  return connect_status;
}

HRESULT FakeScale::RunCommand(int32_t code, int32_t* result) {
  if (link_broken) return LinkFailure(result);
  if (auto r = Fault("RunCommand", code)) return Answer(*r, result);
  // Reached only when the command was neither faulted nor cut off, so the list holds just the
  // commands the scale carried out.
  commands.push_back(code);
  if (code == kClearTotalsCommand) totals.clear();
  *result = kResultOk;
  return kSOk;
}

// How a table answers for a number it takes but was never written.
enum class NeverWritten { kMissing, kEmpty };

// Shared lookup behind the PLU, text and shop name reads. The range check wins over the map: a
// number outside the table is refused even if a test put an entry there. For an unwritten number
// inside it, kMissing gives kResultNoSuchRecord, while kEmpty loads a default record and succeeds.
template <typename Map, typename Load>
static HRESULT ReadRecord(const Map& map, int32_t number, bool in_table, NeverWritten never,
                          int32_t* result, Load load, std::function<void()> undelivered) {
  auto it = map.find(number);
  if (!in_table || (it == map.end() && never == NeverWritten::kMissing)) {
    undelivered();
    *result = in_table ? kResultNoSuchRecord : kResultBadNumber;
    return kSOk;
  }
  load(it == map.end() ? typename Map::mapped_type{} : it->second);
  *result = kResultOk;
  return kSOk;
}

// A write's answer; a number outside the table is refused and nothing is stored.
static HRESULT Written(bool in_table, int32_t* result) {
  *result = in_table ? kResultOk : kResultBadNumber;
  return kSOk;
}

HRESULT FakeScale::ReadPLU(int32_t number, TOLEBOOL, int32_t* result) {
  if (link_broken) return LinkFailure(result);
  // The comma withdraws the current PLU before answering, so a scripted result, even a successful
  // one, never leaves the previous record looking like this read's.
  if (auto r = Fault("ReadPLU", number)) return Undelivered(Kind::kPlu), Answer(*r, result);
  return ReadRecord(
      plus, number, IsPluNumber(number), NeverWritten::kMissing, result,
      [this](const PluRecord& r) { LoadPlu(r); }, [this] { Undelivered(Kind::kPlu); });
}

HRESULT FakeScale::WritePLU(int32_t number, int32_t* result) {
  if (link_broken) return LinkFailure(result);
  if (auto r = Fault("WritePLU", number)) return Answer(*r, result);
  if (IsPluNumber(number)) plus[number] = plu();
  return Written(IsPluNumber(number), result);
}

HRESULT FakeScale::ReadText(int32_t number, TOLEBOOL, int32_t* result) {
  if (link_broken) return LinkFailure(result);
  if (auto r = Fault("ReadText", number)) return Undelivered(Kind::kText), Answer(*r, result);
  return ReadRecord(
      texts, number, IsTextNumber(number), NeverWritten::kEmpty, result,
      [this](const TextRecord& r) { LoadText(r); }, [this] { Undelivered(Kind::kText); });
}

HRESULT FakeScale::WriteText(int32_t number, int32_t* result) {
  if (link_broken) return LinkFailure(result);
  if (auto r = Fault("WriteText", number)) return Answer(*r, result);
  if (IsTextNumber(number)) texts[number] = text();
  return Written(IsTextNumber(number), result);
}

HRESULT FakeScale::ReadShopName(int32_t number, TOLEBOOL, int32_t* result) {
  if (link_broken) return LinkFailure(result);
  if (auto r = Fault("ReadShopName", number)) {
    return Undelivered(Kind::kShopName), Answer(*r, result);
  }
  return ReadRecord(
      shop_names, number, IsShopNameNumber(number), NeverWritten::kEmpty, result,
      [this](const ShopNameRecord& r) { LoadShopName(r); },
      [this] { Undelivered(Kind::kShopName); });
}

HRESULT FakeScale::WriteShopName(int32_t number, int32_t* result) {
  if (link_broken) return LinkFailure(result);
  if (auto r = Fault("WriteShopName", number)) return Answer(*r, result);
  if (IsShopNameNumber(number)) shop_names[number] = shop_name();
  return Written(IsShopNameNumber(number), result);
}

HRESULT FakeScale::ReadLabelFormat(int32_t label, LabelLayout* layout, TOLEBOOL, int32_t* result) {
  if (link_broken) return LinkFailure(result);
  if (auto r = Fault("ReadLabelFormat", label)) return Answer(*r, result);
  auto it = label_formats.find(label);
  // The layout goes out through the parameter and not a current record, so a refusal has nothing
  // to withdraw and leaves the caller's layout untouched.
  if (!IsLabelFormatNumber(label) || it == label_formats.end()) {
    *result = IsLabelFormatNumber(label) ? kResultNoSuchRecord : kResultBadNumber;
    return kSOk;
  }
  *layout = it->second;
  *result = kResultOk;
  return kSOk;
}

HRESULT FakeScale::WriteLabelFormat(int32_t label, const LabelLayout& layout, int32_t* result) {
  if (link_broken) return LinkFailure(result);
  if (auto r = Fault("WriteLabelFormat", label)) return Answer(*r, result);
  if (IsLabelFormatNumber(label)) label_formats[label] = layout;
  return Written(IsLabelFormatNumber(label), result);
}

HRESULT FakeScale::ReadNextPLUTotal(int32_t after_plu, TOLEBOOL, int32_t* next) {
  if (link_broken) return LinkFailure(next);
  if (auto r = Fault("ReadNextPLUTotal", after_plu)) {
    Undelivered(Kind::kTotals);
    return Answer(*r, next);
  }
  // Strictly greater, so passing back each returned number walks the totals once. With totals for
  // 3 and 7, asking after 0 gives 3, after 3 gives 7, and after 7 gives kResultNoMoreTotals.
  auto it = totals.upper_bound(after_plu);
  if (it == totals.end()) {
    Undelivered(Kind::kTotals);
    *next = kResultNoMoreTotals;
    return kSOk;
  }
  LoadTotals(it->second);
  *next = it->first;
  return kSOk;
}

HRESULT FakeScale::QueryInterface(const GUID& iid, void** object) {
  // A window of 1 would allow nothing to overlap, so it offers no pipeline, the same as 0.
  const bool pipelined = pipeline_window >= 2;
  if (object != nullptr && iid == IID_ITVelkSMPipeline3) {
    const bool chained = pipelined && chained_writes;
    *object = chained ? static_cast<ITVelkSMPipeline3*>(this) : nullptr;
    return chained ? kSOk : kENoInterface;
  }
  return OfferPipeline(iid, pipelined ? this : nullptr, pipelined ? this : nullptr,
                       pipelined ? this : nullptr, object);
}

HRESULT FakeScale::SendAhead(std::deque<Sent>& queue, int32_t number, int32_t* result,
                             const std::function<HRESULT(int32_t*)>& run,
                             std::optional<Kind> read) {
  if (link_broken) return LinkFailure(result);
  // Writes and reads share one window: with a window of 2, one write and one read in flight make a
  // third send fail. Nothing runs then, and the result is left unset.
  if (writes_in_flight_.size() + reads_in_flight_.size() >= static_cast<size_t>(pipeline_window)) {
    return kEUnexpected;
  }
  Sent sent{number, kSOk, 0, nullptr};
  if (!read) {
    // A failure in here is kept for collection; the send itself still succeeds.
    sent.status = run(&sent.result);
  } else {
    // The current records stay as the section left them until the read is collected.
    const PluRecord plu_before = plu();
    const TextRecord text_before = text();
    const ShopNameRecord shop_before = shop_name();
    const std::array<bool, 3> delivered_before = {PluDelivered(), TextDelivered(),
                                                  ShopNameDelivered()};
    sent.status = run(&sent.result);
    switch (*read) {
      case Kind::kPlu:
        // The record and its delivered flag are captured by value, because the lines after the
        // switch put the earlier records back.
        sent.load = [this, record = plu(), delivered = PluDelivered()] {
          delivered ? LoadPlu(record) : Undelivered(Kind::kPlu);
        };
        break;
      case Kind::kText:
        sent.load = [this, record = text(), delivered = TextDelivered()] {
          delivered ? LoadText(record) : Undelivered(Kind::kText);
        };
        break;
      default:
        sent.load = [this, record = shop_name(), delivered = ShopNameDelivered()] {
          delivered ? LoadShopName(record) : Undelivered(Kind::kShopName);
        };
        break;
    }
    delivered_before[0] ? LoadPlu(plu_before) : Undelivered(Kind::kPlu);
    delivered_before[1] ? LoadText(text_before) : Undelivered(Kind::kText);
    delivered_before[2] ? LoadShopName(shop_before) : Undelivered(Kind::kShopName);
  }
  queue.push_back(std::move(sent));
  most_in_flight = std::max(most_in_flight, writes_in_flight_.size() + reads_in_flight_.size());
  return kSOk;
}

bool FakeScale::PluDelivered() {
  std::u16string probe;
  // The getter's status is the answer, negative when no record is there; the value it fetches is
  // dropped.
  return get_UnitPrice(&probe) >= 0;
}

bool FakeScale::TextDelivered() {
  int32_t probe = 0;
  return get_TextLabel(&probe) >= 0;
}

bool FakeScale::ShopNameDelivered() {
  int32_t probe = 0;
  return get_ShopLabel(&probe) >= 0;
}

HRESULT FakeScale::Collect(std::deque<Sent>& queue, int32_t* number, int32_t* result) {
  if (queue.empty()) return kEUnexpected;
  // Copied before the pop, which destroys the queued element.
  const Sent sent = queue.front();
  queue.pop_front();
  *number = sent.number;
  *result = sent.result;
  // A failed read has a load too, which withdraws the current record at this point.
  if (sent.load) sent.load();
  return sent.status;
}

HRESULT FakeScale::SendWritePLU(int32_t number, int32_t* result) {
  return SendAhead(
      writes_in_flight_, number, result, [&](int32_t* r) { return WritePLU(number, r); },
      std::nullopt);
}

HRESULT FakeScale::SendWritePLUChained(int32_t number, TOLEBOOL first, int32_t* result) {
  // A write not marked first still opens a chain when none has begun since the last connect.
  if (first != kOleFalse || !chain_begun_) {
    chain_begun_ = true;
    chain_broken_ = false;
  }
  return SendAhead(
      writes_in_flight_, number, result,
      [&](int32_t* r) {
        if (chain_broken_) {
          *r = kResultNotApplied;
          return kSOk;
        }
        const HRESULT status = WritePLU(number, r);
        // Only a refusal breaks the chain; a failing status does not. If 1, 2 and 3 are chained
        // and 2 is refused, 1 is stored, 2 carries its own code, and 3 is skipped without asking
        // the fault hook.
        if (status >= 0 && *r < 0) chain_broken_ = true;
        return status;
      },
      std::nullopt);
}

HRESULT FakeScale::SendWriteText(int32_t number, int32_t* result) {
  return SendAhead(
      writes_in_flight_, number, result, [&](int32_t* r) { return WriteText(number, r); },
      std::nullopt);
}

HRESULT FakeScale::SendWriteShopName(int32_t number, int32_t* result) {
  return SendAhead(
      writes_in_flight_, number, result, [&](int32_t* r) { return WriteShopName(number, r); },
      std::nullopt);
}

HRESULT FakeScale::SendReadPLU(int32_t number, int32_t* result) {
  return SendAhead(
      reads_in_flight_, number, result, [&](int32_t* r) { return ReadPLU(number, kOleFalse, r); },
      Kind::kPlu);
}

HRESULT FakeScale::SendReadText(int32_t number, int32_t* result) {
  return SendAhead(
      reads_in_flight_, number, result, [&](int32_t* r) { return ReadText(number, kOleFalse, r); },
      Kind::kText);
}

HRESULT FakeScale::SendReadShopName(int32_t number, int32_t* result) {
  return SendAhead(
      reads_in_flight_, number, result,
      [&](int32_t* r) { return ReadShopName(number, kOleFalse, r); }, Kind::kShopName);
}

HRESULT FakeScale::CollectWrite(int32_t* number, int32_t* result) {
  return Collect(writes_in_flight_, number, result);
}

HRESULT FakeScale::CollectRead(int32_t* number, int32_t* result) {
  return Collect(reads_in_flight_, number, result);
}

HRESULT FakeScale::StreamTotals(TOLEBOOL on) {
  // Just remembered for the test; reading totals works the same either way.
  totals_streamed = on != kOleFalse;
  return kSOk;
}

}  // namespace velk
