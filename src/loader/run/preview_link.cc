/*
 * Takes down the writes of a run instead of sending them, then compares them with what the scale
 * holds. PreviewLink keeps each written record by kind and number, and answers a read from what it
 * kept or else from its HeldRecords: blank records from EmptyScale, real ones through LinkedScale.
 * Compare comes after the sections have written: it names the written PLUs to ReadAhead, then
 * judges the records in the order first written. LinkedScale relies on that order to match
 * pipelined answers to PLUs; a read out of order first drains what is in flight.
 */
#include "loader/run/preview_link.h"

#include <utility>

#include "loader/frame/transfer_outcome.h"
#include "scalelink/result_codes.h"

namespace velk {
namespace {

// A write's line names this many changes; the rest are counted.
constexpr size_t kChangesNamed = 10;

// How a record compares: a number outside the scale's table refuses the write; a read that
// failed leaves it unknown; one the scale answered without the record, or with "no such record",
// makes the write new.
template <typename Compare>
void Judge(StreamDiagnostics* reasons, const HeldAnswer& answer, PreviewedWrite* write,
           Compare compare) {
  // Tested before the other answers, so that a number outside the table ends as refused and not as
  // unknown or new. The result counts only when the call itself succeeded.
  if (answer.status >= 0 && answer.result == kResultBadNumber) {
    write->state = PreviewedWrite::State::kRefused;
    return;
  }
  // A negative status is a failed call, a negative result a failure the scale reported. "No such
  // record" is let through, as the next test turns it into a new record.
  if (answer.status < 0 || (answer.result < 0 && answer.result != kResultNoSuchRecord)) {
    write->state = PreviewedWrite::State::kUnknown;
    write->why_unknown =
        DescribeTransfer(reasons, answer.status, answer.result, TransferKind::kRead);
    return;
  }
  if (!answer.delivered || answer.result == kResultNoSuchRecord) {
    write->state = PreviewedWrite::State::kNew;
    return;
  }
  // The comparison runs only here, where a record was delivered; in the branches above the
  // caller's held record has nothing to compare.
  write->changes = compare();
  write->state =
      write->changes.empty() ? PreviewedWrite::State::kUnchanged : PreviewedWrite::State::kChanged;
}

}  // namespace

// The blank record counts as delivered, so a write over it is judged changed or unchanged, never
// new.
HeldAnswer EmptyScale::ReadPlu(int32_t, PluRecord* record) {
  *record = PluRecord{};
  return {kSOk, 0, true};
}

HeldAnswer EmptyScale::ReadText(int32_t, TextRecord* record) {
  *record = TextRecord{};
  return {kSOk, 0, true};
}

HeldAnswer EmptyScale::ReadShopName(int32_t, ShopNameRecord* record) {
  *record = ShopNameRecord{};
  return {kSOk, 0, true};
}

HeldAnswer EmptyScale::ReadLabelFormat(int32_t, LabelLayout* layout) {
  layout->fill(0);
  return {kSOk, 0, true};
}

LinkedScale::LinkedScale(ITVelkSM& link)
    : link_(link), window_(link, InFlightWindow::Reach::kRecords) {}

// Collects the reads still in flight, so that the link, which is only referred to here, is left
// with none of them outstanding.
LinkedScale::~LinkedScale() { Drain(); }

// What was in flight belongs to the old list and has to be drained before the list is replaced and
// both positions return to its start.
void LinkedScale::ReadAhead(std::vector<int32_t> plus) {
  Drain();
  plus_ = std::move(plus);
  served_ = 0;
  next_ = 0;
}

void LinkedScale::Send() {
  // Without a pipeline nothing is queued, and ReadPlu falls back to one plain read per PLU.
  if (!window_.pipelined()) return;
  while (next_ < plus_.size() && window_.reads_in_flight() < window_.window()) {
    Ahead& ahead = ahead_.emplace_back(Ahead{plus_[next_++], false, {}});
    const HRESULT status =
        window_.Send({InFlightKind::kReadPlu, ahead.number}, &ahead.answer.result);
    // A refused send stays in the queue with its status, so that the queue keeps matching plus_
    // from served_ up to next_. It takes no room in the window, so the loop goes on to the next
    // PLU.
    ahead.sent = status >= 0;
    ahead.answer.status = status;
  }
}

void LinkedScale::Drain() {
  window_.Abandon();
  ahead_.clear();
  // With served_ at 4 and next_ at 12, next_ goes back to 4 and those eight PLUs are sent again
  // when reading in order resumes.
  next_ = served_;
}

HeldAnswer LinkedScale::ReadPlu(int32_t number, PluRecord* record) {
  HeldAnswer answer;
  // Tops up the window only when the number asked for is the next one named; each answer taken
  // frees room that the next call fills.
  if (served_ < plus_.size() && plus_[served_] == number) Send();
  if (!ahead_.empty() && ahead_.front().number == number) {
    // A copy, because pop_front destroys the entry it came from.
    const Ahead ahead = ahead_.front();
    ahead_.pop_front();
    ++served_;
    // A refused send has no answer under way; collecting here would take the answer of the next
    // PLU.
    if (!ahead.sent) return ahead.answer;
    // Answers come back in the order sent, so the oldest read in the window is the one just taken
    // from the front.
    const InFlightAnswer read = window_.CollectRead();
    answer.status = read.status;
    answer.result = read.result;
  } else {
    // Asked out of the order named: nothing read ahead may stand in the way of this read.
    Drain();
    // Empties the link's current PLU first, so that fields of an earlier read cannot pass for this
    // record.
    link_.ClearPLU();
    answer.status = link_.ReadPLU(number, kOleFalse, &answer.result);
  }
  answer.delivered = ClassifyPluRead(answer.status, answer.result) == PluReadOutcome::kRead;
  // The caller's record is filled only after a successful read and otherwise stays as it was.
  if (answer.delivered) *record = TakeCurrentPlu(link_);
  return answer;
}

HeldAnswer LinkedScale::ReadText(int32_t number, TextRecord* record) {
  // PLU reads may be in flight when texts and PLUs alternate in the run's order. Draining them
  // costs a second send but leaves the results the same.
  Drain();
  HeldAnswer answer;
  link_.ClearText();
  answer.status = link_.ReadText(number, kOleFalse, &answer.result);
  answer.delivered = answer.status >= 0 && answer.result == 0;
  if (!answer.delivered) return answer;
  *record = TakeCurrentText(link_);
  return answer;
}

HeldAnswer LinkedScale::ReadShopName(int32_t number, ShopNameRecord* record) {
  Drain();
  HeldAnswer answer;
  link_.ClearShopName();
  answer.status = link_.ReadShopName(number, kOleFalse, &answer.result);
  answer.delivered = answer.status >= 0 && answer.result == 0;
  if (!answer.delivered) return answer;
  *record = TakeCurrentShopName(link_);
  return answer;
}

HeldAnswer LinkedScale::ReadLabelFormat(int32_t label, LabelLayout* layout) {
  Drain();
  HeldAnswer answer;
  // The layout comes back through the parameter and not through getters, so there is no clearing
  // or taking step; `delivered` tells whether it may be used.
  answer.status = link_.ReadLabelFormat(label, layout, kOleFalse, &answer.result);
  answer.delivered = answer.status >= 0 && answer.result == 0;
  return answer;
}

std::string_view WriteStateName(PreviewedWrite::State state) {
  switch (state) {
    case PreviewedWrite::State::kNew:
      return "new";
    case PreviewedWrite::State::kChanged:
      return "changed";
    case PreviewedWrite::State::kUnchanged:
      return "unchanged";
    case PreviewedWrite::State::kUnknown:
      return "unknown";
    case PreviewedWrite::State::kRefused:
      return "refused";
  }
  // Reached only by a value outside the enumeration, as each state returns above.
  return "unknown";
}

std::string DescribeWrite(const PreviewedWrite& write) {
  std::string line;
  for (const std::string& section : write.sections) {
    line += (line.empty() ? "" : ", ") + section;
  }
  line += ": " + write.record + " " + std::string(WriteStateName(write.state));
  if (write.state == PreviewedWrite::State::kUnknown) {
    return line + ": the scale's record could not be read (" + write.why_unknown + ")";
  }
  if (write.state == PreviewedWrite::State::kRefused) {
    return line + ": the number is outside the scale's table; the run's write would fail";
  }
  // Only a changed record has entries here, so a new or unchanged one ends after its state. Twelve
  // changes give ten named ones and "; and 2 more".
  for (size_t i = 0; i < write.changes.size() && i < kChangesNamed; ++i) {
    const FieldMismatch& change = write.changes[i];
    // The scale's present value stands before the arrow and the run's value after it.
    line += (i == 0 ? ": " : "; ") + change.field + " " + change.read_back + " -> " + change.sent;
  }
  if (write.changes.size() > kChangesNamed) {
    line += "; and " + std::to_string(write.changes.size() - kChangesNamed) + " more";
  }
  return line;
}

// The first write of a record fixes its place and later ones only replace its content: PLU 8, text
// 3, PLU 8 leave two entries, PLU 8 first with its second content.
template <typename Stored>
void PreviewLink::Keep(std::map<int32_t, Stored>& kept, Record kind, int32_t number,
                       const Stored& record) {
  auto place = places_.find({kind, number});
  if (place == places_.end()) {
    // The bound is tested only for a record not seen before, so a record already kept still takes
    // later writes when the list is full.
    if (order_.size() == kMaxKeptWrites) {
      ++not_kept_;
      return;
    }
    // The size before push_back is the index that the new entry gets on the next line.
    place = places_.emplace(std::pair{kind, number}, order_.size()).first;
    order_.push_back({kind, number, {}});
  }
  std::vector<std::string>& sections = order_[place->second].sections;
  // Comparing with the last name is enough while a section's writes come together: two writes by
  // PLUData and one by Ingredient give two names.
  if (sections.empty() || sections.back() != section_) sections.push_back(section_);
  kept[number] = record;
}

PreviewedWrite PreviewLink::CompareOne(const Written& written) {
  PreviewedWrite write;
  write.sections = written.sections;
  const int32_t number = written.number;
  switch (written.kind) {
    case Record::kPlu: {
      write.record = "PLU " + std::to_string(number);
      PluRecord held;
      // The read fills `held` before Judge starts, and the lambda sees it by reference. at() finds
      // the number because Keep enters a record in order_ and in its map together.
      Judge(reasons_, held_.ReadPlu(number, &held), &write,
            [&] { return ComparePlu(plus_.at(number), held); });
      break;
    }
    case Record::kText: {
      write.record = "text " + std::to_string(number);
      TextRecord held;
      Judge(reasons_, held_.ReadText(number, &held), &write,
            [&] { return CompareText(texts_.at(number), held, ""); });
      break;
    }
    case Record::kShopName: {
      write.record = "shop name " + std::to_string(number);
      ShopNameRecord held;
      Judge(reasons_, held_.ReadShopName(number, &held), &write, [&] {
        // All lines are marked for comparison, so a line that the run leaves blank also shows as a
        // change when the scale has text there.
        std::array<bool, kNameLines> every_line;
        every_line.fill(true);
        return CompareShopName(shop_names_.at(number), held, "line", every_line);
      });
      break;
    }
    case Record::kLayout: {
      write.record = "label format " + std::to_string(number);
      LabelLayout held{};
      Judge(reasons_, held_.ReadLabelFormat(number, &held), &write,
            [&] { return CompareLayout(layouts_.at(number), held); });
      break;
    }
  }
  return write;
}

std::vector<PreviewedWrite> PreviewLink::Compare() {
  // The PLUs are listed in the order in which CompareOne will ask for them, which is what lets
  // LinkedScale serve them from its queue.
  std::vector<int32_t> plus;
  for (const Written& written : order_) {
    if (written.kind == Record::kPlu) plus.push_back(written.number);
  }
  held_.ReadAhead(std::move(plus));
  std::vector<PreviewedWrite> writes;
  writes.reserve(order_.size());
  for (const Written& written : order_) writes.push_back(CompareOne(written));
  return writes;
}

// Fails both ways, by status and by result, so a caller that looks at only one of them still sees
// the failure. A null result is accepted here, unlike in the reads and writes.
HRESULT PreviewLink::RunCommand(int32_t, int32_t* result) {
  if (result != nullptr) *result = kResultNotConnected;
  return kEUnexpected;
}

HRESULT PreviewLink::ReadNextPLUTotal(int32_t, TOLEBOOL, int32_t* next) {
  if (next != nullptr) *next = kResultNotConnected;
  return kEUnexpected;
}

// A kept record is loaded as the link's current one and answers success without asking the scale.
// Otherwise the scale's own status and result are passed on, so that a section meets the same
// failure as in a run.
template <typename Stored>
HRESULT PreviewLink::ReadKept(const std::map<int32_t, Stored>& kept, int32_t number,
                              int32_t* result, HeldAnswer (HeldRecords::*read)(int32_t, Stored*),
                              void (LocalRecordLink::*load)(const Stored&), Kind kind) {
  if (result == nullptr) return kEPointer;
  if (auto it = kept.find(number); it != kept.end()) {
    (this->*load)(it->second);
    *result = 0;
    return kSOk;
  }
  Stored record;
  const HeldAnswer answer = (held_.*read)(number, &record);
  *result = answer.result;
  if (answer.delivered) {
    (this->*load)(record);
  } else {
    Undelivered(kind);
  }
  return answer.status;
}

HRESULT PreviewLink::ReadPLU(int32_t number, TOLEBOOL, int32_t* result) {
  return ReadKept(plus_, number, result, &HeldRecords::ReadPlu, &PreviewLink::LoadPlu, Kind::kPlu);
}

HRESULT PreviewLink::ReadText(int32_t number, TOLEBOOL, int32_t* result) {
  return ReadKept(texts_, number, result, &HeldRecords::ReadText, &PreviewLink::LoadText,
                  Kind::kText);
}

HRESULT PreviewLink::ReadShopName(int32_t number, TOLEBOOL, int32_t* result) {
  return ReadKept(shop_names_, number, result, &HeldRecords::ReadShopName,
                  &PreviewLink::LoadShopName, Kind::kShopName);
}

// Takes the current record as the setters left it. It answers success even for a number the scale
// would refuse; that shows only in Compare.
HRESULT PreviewLink::WritePLU(int32_t number, int32_t* result) {
  if (result == nullptr) return kEPointer;
  Keep(plus_, Record::kPlu, number, plu());
  *result = 0;
  return kSOk;
}

HRESULT PreviewLink::WriteText(int32_t number, int32_t* result) {
  if (result == nullptr) return kEPointer;
  Keep(texts_, Record::kText, number, text());
  *result = 0;
  return kSOk;
}

HRESULT PreviewLink::WriteShopName(int32_t number, int32_t* result) {
  if (result == nullptr) return kEPointer;
  Keep(shop_names_, Record::kShopName, number, shop_name());
  *result = 0;
  return kSOk;
}

// A layout is handed over by parameter and is no current record of the link, so this read does not
// go through ReadKept.
HRESULT PreviewLink::ReadLabelFormat(int32_t label, LabelLayout* layout, TOLEBOOL,
                                     int32_t* result) {
  if (layout == nullptr || result == nullptr) return kEPointer;
  if (auto it = layouts_.find(label); it != layouts_.end()) {
    *layout = it->second;
    *result = 0;
    return kSOk;
  }
  // Reads into a local layout, so that the caller's one stays untouched when nothing is delivered.
  LabelLayout held{};
  const HeldAnswer answer = held_.ReadLabelFormat(label, &held);
  *result = answer.result;
  if (answer.delivered) *layout = held;
  return answer.status;
}

// The layout to keep is the argument itself, where the other writes take the link's current
// record.
HRESULT PreviewLink::WriteLabelFormat(int32_t label, const LabelLayout& layout, int32_t* result) {
  if (result == nullptr) return kEPointer;
  Keep(layouts_, Record::kLayout, label, layout);
  *result = 0;
  return kSOk;
}

}  // namespace velk
