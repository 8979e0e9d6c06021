#include "testing/scalelink/fake_scale.h"

#include "scalelink/result_codes.h"
#include "scalelink/scale_commands.h"

namespace velk {

std::optional<int32_t> FakeScale::Fault(std::string_view op, int32_t number) const {
  return fault ? fault(op, number) : std::nullopt;
}

HRESULT FakeScale::LinkFailure(int32_t* result) {
  for (Kind kind : {Kind::kPlu, Kind::kText, Kind::kShopName, Kind::kTotals}) Undelivered(kind);
  *result = kResultConnectionLost;
  return kVelkEConnectionLost;
}

HRESULT FakeScale::Answer(int32_t scripted, int32_t* result) {
  if (scripted <= kResultLinkFailure) return LinkFailure(result);
  *result = scripted;
  return kSOk;
}

uint32_t FakeScale::Release() {
  ++releases;
  if (keep_alive) return 1;
  return LocalRecordLink::Release();
}

HRESULT FakeScale::set_IPAddress(const std::u16string& address) {
  ip_address = address;
  return kSOk;
}

HRESULT FakeScale::set_Connected(TOLEBOOL value) {
  if (value == 0) {
    connected = false;
    return kSOk;
  }
  connected = connect_status == kSOk;
  if (connected) link_broken = false;
  return connect_status;
}

HRESULT FakeScale::RunCommand(int32_t code, int32_t* result) {
  if (link_broken) return LinkFailure(result);
  if (auto r = Fault("RunCommand", code)) return Answer(*r, result);
  commands.push_back(code);
  if (code == kClearTotalsCommand) totals.clear();
  *result = kResultOk;
  return kSOk;
}

// How a table answers for a number it takes but was never written.
enum class NeverWritten { kMissing, kEmpty };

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
  return OfferPipeline(iid, pipeline_window >= 2 ? this : nullptr, object);
}

HRESULT FakeScale::SendWritePLU(int32_t number, int32_t* result) {
  if (link_broken) return LinkFailure(result);
  if (in_flight_.size() >= static_cast<size_t>(pipeline_window)) return kEUnexpected;
  int32_t written = 0;
  HRESULT status = WritePLU(number, &written);
  in_flight_.push_back({number, status, written});
  return kSOk;
}

HRESULT FakeScale::CollectWrite(int32_t* number, int32_t* result) {
  if (in_flight_.empty()) return kEUnexpected;
  const Sent sent = in_flight_.front();
  in_flight_.pop_front();
  *number = sent.number;
  *result = sent.result;
  return sent.status;
}

}  // namespace velk
