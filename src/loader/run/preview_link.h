// A scale link for runs that change nothing in the scale: --check and --diff. The sections set
// their records on it as on the link of a run, but each write is taken down instead of sent,
// beside what the scale holds for that record now. A read gives what an earlier write of the
// same run would have left, as in a run (the Ingredient section reads the PLUs that PLUData
// writes before it), or else the scale's record. Commands and the totals are never previewed
// and answer failure.
#ifndef VELKCONS_LOADER_RUN_PREVIEW_LINK_H_
#define VELKCONS_LOADER_RUN_PREVIEW_LINK_H_

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "loader/frame/in_flight_window.h"
#include "loader/frame/read_back.h"
#include "scalelink/local_record_link.h"
#include "scalelink/records.h"
#include "scalelink/stream_diagnostics.h"

namespace velk {

// One Read's answer, as the link gives it.
struct HeldAnswer {
  HRESULT status = kSOk;
  int32_t result = 0;
  bool delivered = false;
};

// What the scale holds.
class HeldRecords {
 public:
  virtual ~HeldRecords() = default;
  virtual HeldAnswer ReadPlu(int32_t number, PluRecord* record) = 0;
  virtual HeldAnswer ReadText(int32_t number, TextRecord* record) = 0;
  virtual HeldAnswer ReadShopName(int32_t number, ShopNameRecord* record) = 0;
  virtual HeldAnswer ReadLabelFormat(int32_t label, LabelLayout* layout) = 0;
  // The PLUs that the next reads ask for, in their order; a scale that can, reads them ahead.
  virtual void ReadAhead(std::vector<int32_t> plus) { (void)plus; }
};

// A scale that holds every record, empty: what --check assumes, as it reaches no scale.
class EmptyScale : public HeldRecords {
 public:
  HeldAnswer ReadPlu(int32_t, PluRecord* record) override;
  HeldAnswer ReadText(int32_t, TextRecord* record) override;
  HeldAnswer ReadShopName(int32_t, ShopNameRecord* record) override;
  HeldAnswer ReadLabelFormat(int32_t, LabelLayout* layout) override;
};

// The records of the scale behind `link`, read one at a time and taken through its getters.
// The PLUs named by ReadAhead go out through the link's read pipeline, when it offers one, up
// to its window, and come back in their order: over a slow network a diff then takes about a
// round trip per window of PLUs instead of one per PLU.
class LinkedScale : public HeldRecords {
 public:
  explicit LinkedScale(ITVelkSM& link);
  ~LinkedScale() override;
  LinkedScale(const LinkedScale&) = delete;
  LinkedScale& operator=(const LinkedScale&) = delete;

  HeldAnswer ReadPlu(int32_t number, PluRecord* record) override;
  HeldAnswer ReadText(int32_t number, TextRecord* record) override;
  HeldAnswer ReadShopName(int32_t number, ShopNameRecord* record) override;
  HeldAnswer ReadLabelFormat(int32_t label, LabelLayout* layout) override;
  void ReadAhead(std::vector<int32_t> plus) override;

 private:
  // A PLU read ahead: sent (its answer still to collect), or refused at once with `answer`.
  struct Ahead {
    int32_t number;
    bool sent = false;
    HeldAnswer answer;
  };
  // Sends reads of the PLUs ahead while the window has room.
  void Send();
  // Collects every read still in flight, so that another call may use the link; those reads
  // are sent again when their PLUs' turn comes.
  void Drain();

  ITVelkSM& link_;
  InFlightWindow window_;
  std::vector<int32_t> plus_;  // named by ReadAhead
  size_t served_ = 0;          // the first of plus_ not yet answered
  size_t next_ = 0;            // the first of plus_ not yet sent
  std::deque<Ahead> ahead_;    // sent or refused, not yet answered, in order
};

// A record that the run would write, as its last write would leave it, beside what the scale
// holds now.
struct PreviewedWrite {
  // kRefused: the number is outside the scale's table, so the run's write would fail.
  enum class State { kNew, kChanged, kUnchanged, kUnknown, kRefused };
  std::string record;                 // "PLU 8", "text 3", "shop name 1", "label format 17"
  std::vector<std::string> sections;  // those that write it, in run order
  State state = State::kUnknown;
  // For kChanged: `sent` the value the run would leave, `read_back` the scale's.
  std::vector<FieldMismatch> changes;
  std::string why_unknown;  // for kUnknown: what the read of the scale's record answered
};

// "new", "changed", "unchanged", "unknown", "refused".
std::string_view WriteStateName(PreviewedWrite::State state);

// The record's line: "PLUData, Ingredient: PLU 8 changed: unit price "689.00" -> "699.00"".
std::string DescribeWrite(const PreviewedWrite& write);

class PreviewLink : public LocalRecordLink {
 public:
  // The records of a run that are kept, so that a later read sees them and the end compares
  // them; a run that writes more leaves the rest uncompared.
  static constexpr size_t kMaxKeptWrites = 100'000;

  // A read of `held` that failed names the reason `reasons` kept for it (none when null).
  explicit PreviewLink(HeldRecords& held, StreamDiagnostics* reasons = nullptr)
      : held_(held), reasons_(reasons) {}

  // Where the reason of a failed read of the scale's record waits; the sections that run over
  // this link take it from there.
  StreamDiagnostics* reasons() const { return reasons_; }

  // The section whose writes follow.
  void set_section(std::string_view name) { section_ = name; }

  // Every record written, in the order first written, each once, as its last write leaves it,
  // beside what the scale holds now.
  std::vector<PreviewedWrite> Compare();

  // Records written past kMaxKeptWrites, which Compare leaves out.
  int64_t not_kept() const { return not_kept_; }

  HRESULT set_IPAddress(const std::u16string&) override { return kSOk; }
  HRESULT set_Connected(TOLEBOOL) override { return kSOk; }
  HRESULT RunCommand(int32_t code, int32_t* result) override;
  HRESULT ReadPLU(int32_t number, TOLEBOOL flag, int32_t* result) override;
  HRESULT WritePLU(int32_t number, int32_t* result) override;
  HRESULT ReadText(int32_t number, TOLEBOOL flag, int32_t* result) override;
  HRESULT WriteText(int32_t number, int32_t* result) override;
  HRESULT ReadShopName(int32_t number, TOLEBOOL flag, int32_t* result) override;
  HRESULT WriteShopName(int32_t number, int32_t* result) override;
  HRESULT ReadLabelFormat(int32_t label, LabelLayout* layout, TOLEBOOL flag,
                          int32_t* result) override;
  HRESULT WriteLabelFormat(int32_t label, const LabelLayout& layout, int32_t* result) override;
  HRESULT ReadNextPLUTotal(int32_t after_plu, TOLEBOOL flag, int32_t* next) override;

 private:
  enum class Record { kPlu, kText, kShopName, kLayout };
  struct Written {
    Record kind;
    int32_t number;
    std::vector<std::string> sections;
  };

  // Keeps what a write leaves, and notes the record in the order of the run, within the bound.
  template <typename Stored>
  void Keep(std::map<int32_t, Stored>& kept, Record kind, int32_t number, const Stored& record);
  PreviewedWrite CompareOne(const Written& written);
  // A read: what a write of the run left, or else the scale's record.
  template <typename Stored>
  HRESULT ReadKept(const std::map<int32_t, Stored>& kept, int32_t number, int32_t* result,
                   HeldAnswer (HeldRecords::*read)(int32_t, Stored*),
                   void (LocalRecordLink::*load)(const Stored&), Kind kind);

  HeldRecords& held_;
  StreamDiagnostics* reasons_;
  std::string section_;
  std::vector<Written> order_;
  std::map<std::pair<Record, int32_t>, size_t> places_;  // index into order_
  std::map<int32_t, PluRecord> plus_;
  std::map<int32_t, TextRecord> texts_;
  std::map<int32_t, ShopNameRecord> shop_names_;
  std::map<int32_t, LabelLayout> layouts_;
  int64_t not_kept_ = 0;
};

}  // namespace velk

#endif  // VELKCONS_LOADER_RUN_PREVIEW_LINK_H_
