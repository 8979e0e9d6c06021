// The operations a section has sent ahead through the scale link's pipeline
// (velksm_pipeline.h) and not yet collected: sent while the window the link reports now has
// room, collected oldest first (writes and reads each in their own order), and a call at a time
// when the link offers no pipeline.
//
// Every entry carries what its caller needs to judge its answer: its kind, record number, data
// file line and a figure of the caller's own. Collected writes go to the window's judge, in the
// order sent, so that the messages about them keep line order; reads are handed back to the
// caller, who takes the record they loaded. A new kind of operation is a new InFlightKind and
// its cases in in_flight_window.cc; a kind that must wait for every earlier answer is a rule
// in Write before its Send, and a judge that ends the section at an answer calls Stop().
#ifndef VELKCONS_LOADER_FRAME_IN_FLIGHT_WINDOW_H_
#define VELKCONS_LOADER_FRAME_IN_FLIGHT_WINDOW_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "scalelink/velksm_pipeline.h"
#include "scalelink/velksm_tlb.h"

namespace velk {

enum class InFlightKind {
  kWritePlu,
  kWriteText,
  kWriteShopName,
  kReadPlu,
  kReadText,
  kReadShopName
};

// True for the reads, which are collected apart from the writes.
bool IsRead(InFlightKind kind);

struct InFlightEntry {
  InFlightKind kind = InFlightKind::kWritePlu;
  int32_t number = 0;  // the record number
  int64_t line = 0;    // the data file line it belongs to
  int64_t mark = 0;    // the caller's own figure, handed back with the answer
};

// What the operation returned, or would have returned as one call.
struct InFlightAnswer {
  InFlightEntry entry;
  HRESULT status = kSOk;
  int32_t result = 0;
};

class InFlightWindow {
 public:
  // Which pipeline the section needs: the PLU writes only, or every record's reads and writes.
  enum class Reach { kPluWrites, kRecords };
  using Judge = std::function<void(const InFlightAnswer& answer)>;

  // Asks `link` for the pipeline of `reach` (QueryInterface); without one every operation is a
  // call at a time.
  InFlightWindow(ITVelkSM& link, Reach reach);
  // Abandon().
  ~InFlightWindow();
  InFlightWindow(const InFlightWindow&) = delete;
  InFlightWindow& operator=(const InFlightWindow&) = delete;

  // True when the link offers the pipeline.
  bool pipelined() const { return pipeline_ != nullptr; }
  // How many operations may be in flight now: the link's window, at least 1; 1 without a
  // pipeline. A link that sizes its window may change it after each collect.
  size_t window() const;
  size_t in_flight() const { return writes_.size() + reads_.size(); }
  size_t writes_in_flight() const { return writes_.size(); }
  size_t reads_in_flight() const { return reads_.size(); }

  // Gets every write collected from now on. Without a judge the answers are dropped.
  void set_judge(Judge judge) { judge_ = std::move(judge); }
  // Called by the judge when the section ends at the answer it judged: no further write is
  // collected through the judge, and what is in flight stays so until Abandon().
  void Stop() { stopped_ = true; }
  bool stopped() const { return stopped_; }

  // Sends `entry` without waiting and puts it in flight. A negative status says that nothing
  // was sent, with the link result in *result. Sends only: the caller makes room first.
  // REQUIRES: pipelined(); a read or a text or shop-name write needs Reach::kRecords.
  HRESULT Send(const InFlightEntry& entry, int32_t* result);
  // The operation as one call, now; reads load the current record of their kind as the Read
  // does. Nothing in flight is collected: the caller drains first.
  InFlightAnswer Call(const InFlightEntry& entry);

  // Waits for the oldest read and gives its answer, its record loaded as the Read would.
  // REQUIRES: reads_in_flight() > 0.
  InFlightAnswer CollectRead();
  // Collects the oldest writes through the judge while a write is in flight and at least
  // max(at_least, window()) operations are, reads counted: room for one more. False once
  // stopped().
  bool MakeRoom(size_t at_least = 1);
  // Collects through the judge the writes of the lines before `line`, so that a message about
  // `line` comes after theirs. False once stopped().
  bool SettleBefore(int64_t line);
  // Collects every write through the judge. False once stopped().
  bool Drain();

  // A write: sent ahead when there is room (older writes collected to make it), else a call at
  // a time. When the link could not send it, the writes before it are judged first, then it.
  // False once stopped().
  bool Write(const InFlightEntry& entry);
  // A write alone on the link, as a read-back after it needs: every write before it is judged,
  // then it is made as one call and judged. Its answer, or nothing when the drain stopped.
  std::optional<InFlightAnswer> WriteAlone(const InFlightEntry& entry);

  // Collects everything in flight and drops the answers, the judge not asked: what a section
  // does when it ends early. Reads collected so leave the current records as they load them.
  void Abandon();

 private:
  void CollectWrite();

  ITVelkSM& link_;
  ITVelkSMPipeline* pipeline_ = nullptr;
  ITVelkSMPipeline2* records_ = nullptr;  // the same pipeline, for Reach::kRecords
  std::deque<InFlightEntry> writes_;      // oldest first
  std::deque<InFlightEntry> reads_;       // oldest first
  Judge judge_;
  bool stopped_ = false;
};

}  // namespace velk

#endif  // VELKCONS_LOADER_FRAME_IN_FLIGHT_WINDOW_H_
