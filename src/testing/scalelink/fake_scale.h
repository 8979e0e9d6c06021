// A scale in memory, behind the scale-link interface: what the sections' unit tests run against.
// Tests fill its memory, script failures per operation, and read back what was written.
#ifndef VELKCONS_TESTING_SCALELINK_FAKE_SCALE_H_
#define VELKCONS_TESTING_SCALELINK_FAKE_SCALE_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "scalelink/local_record_link.h"
#include "scalelink/scale_memory.h"
#include "scalelink/velksm_pipeline.h"

namespace velk {

// The scale's memory (plus, texts, shop_names, label_formats, totals, commands), answered by the
// rules of a scale's tables as the simulator answers; unlike the simulator, the fake hands out
// the totals' statuses as tests set them.
class FakeScale : public LocalRecordLink,
                  public ScaleMemory,
                  public ITVelkSMPipeline3,
                  public ITVelkSMTotalsStream {
 public:
  FakeScale() = default;

  HRESULT set_IPAddress(const std::u16string& address) override;
  HRESULT set_Connected(TOLEBOOL connected) override;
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

  // The status set_Connected(true) returns.
  HRESULT connect_status = kSOk;
  // Consulted before every scale operation with its name and record number (the command code,
  // the after_plu argument): a value is answered as the result instead of doing the operation.
  // A link result (kResultLinkFailure or below) fails the call as a lost connection does.
  std::function<std::optional<int32_t>(std::string_view op, int32_t number)> fault;

  // Every scale operation then fails as on a lost connection: a negative status and a link
  // result, and reads deliver nothing, until set_Connected(true) connects again.
  bool link_broken = false;

  std::u16string ip_address;
  bool connected = false;
  // Keeps the instance alive after the code under test released it, so tests can look at it.
  bool keep_alive = true;
  int releases = 0;

  uint32_t Release() override;

  // 2 or more: QueryInterface offers the pipeline (velksm_pipeline.h) with this window, and the
  // totals stream. A write or read is done when it is sent, and its outcome handed out (a read's
  // record loaded) when it is collected, as a scale that answers in order would.
  int32_t pipeline_window = 0;
  // With the pipeline, QueryInterface offers the chained writes too: a chained write behind a
  // refused one of its chain is collected as kResultNotApplied and writes nothing.
  bool chained_writes = false;
  // The most operations that were in flight at once, and whether the stream was switched on.
  size_t most_in_flight = 0;
  bool totals_streamed = false;

  HRESULT QueryInterface(const GUID& iid, void** object) override;
  int32_t Window() override { return pipeline_window; }
  HRESULT SendWritePLU(int32_t number, int32_t* result) override;
  HRESULT CollectWrite(int32_t* number, int32_t* result) override;
  HRESULT SendReadPLU(int32_t number, int32_t* result) override;
  HRESULT SendReadText(int32_t number, int32_t* result) override;
  HRESULT SendReadShopName(int32_t number, int32_t* result) override;
  HRESULT SendWriteText(int32_t number, int32_t* result) override;
  HRESULT SendWriteShopName(int32_t number, int32_t* result) override;
  HRESULT CollectRead(int32_t* number, int32_t* result) override;
  HRESULT SendWritePLUChained(int32_t number, TOLEBOOL first, int32_t* result) override;
  HRESULT StreamTotals(TOLEBOOL on) override;

 private:
  struct Sent {
    int32_t number;
    HRESULT status;
    int32_t result;
    // A read's outcome for the current record of its kind.
    std::function<void()> load;
  };
  std::deque<Sent> writes_in_flight_;
  std::deque<Sent> reads_in_flight_;
  // Whether the connection has begun a chain, and whether a write refused broke it.
  bool chain_begun_ = false;
  bool chain_broken_ = false;

  // Sends an operation that `run` does at once on the current records; a read's outcome is
  // taken from them and they are put back as they were.
  HRESULT SendAhead(std::deque<Sent>& queue, int32_t number, int32_t* result,
                    const std::function<HRESULT(int32_t*)>& run, std::optional<Kind> read);
  static HRESULT Collect(std::deque<Sent>& queue, int32_t* number, int32_t* result);
  // Whether the getters of each kind answer (the scale delivered the record, or it was cleared).
  bool PluDelivered();
  bool TextDelivered();
  bool ShopNameDelivered();

  std::optional<int32_t> Fault(std::string_view op, int32_t number) const;
  HRESULT LinkFailure(int32_t* result);
  HRESULT Answer(int32_t scripted, int32_t* result);
};

}  // namespace velk

#endif  // VELKCONS_TESTING_SCALELINK_FAKE_SCALE_H_
