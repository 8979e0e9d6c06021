// A scale link that records every call on its way to another link: one line per call, for
// support staff (VELKSM_TRACE) and for tests that compare what a section did.
//
// Line format: the operation's name, its arguments in parentheses separated by ", ", " = " and
// the status; for calls with a result or value, " -> " and the value:
//   set_PLUName("Bread") = 0
//   WritePLU(7) = 0 -> 0
//   get_PLUName() = 0 -> "Bread"
//   ReadLabelFormat(12, false) = 0 -> 0, [788:1,2,0*786]
// Values are written as trace_format.h says. AddRef and Release are written as "Release() = N"
// with the reference count they leave. Before the link is disconnected, a comment line gives
// what the connection showed, when the inner link tells it (link_figures.h):
//   # link figures: window 64 (fixed), 64 in flight at most, round trip 0.210 ms
#ifndef VELKCONS_SCALELINK_TRACING_LINK_H_
#define VELKCONS_SCALELINK_TRACING_LINK_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "scalelink/velksm_methods.h"
#include "scalelink/velksm_pipeline.h"
#include "scalelink/velksm_tlb.h"

namespace velk {

// Receives one trace line, without its line end.
using TraceSink = std::function<void(const std::string& line)>;

// When the inner link has a pipeline (velksm_pipeline.h), so has this one: a pipelined write or
// read is written as the line of its operation (WritePLU, ReadText, ...), when its answer is
// collected. So has it the inner link's totals stream; each ReadNextPLUTotal keeps its line. And
// so has it the inner link's chained writes: each is the line of WritePLU, but for one that its
// chain held back, which changed nothing and has none.
class TracingLink : public ITVelkSM, public ITVelkSMPipeline3, public ITVelkSMTotalsStream {
 public:
  // Takes over the caller's reference to `inner` and releases it with the last reference to
  // this link. Create with new; the link deletes itself on its last Release.
  TracingLink(ITVelkSM* inner, TraceSink sink);
  TracingLink(const TracingLink&) = delete;
  TracingLink& operator=(const TracingLink&) = delete;

  // The members of velksm_methods.h, and those of a form of their own.
  VELK_SM_MEMBERS(VELK_SM_DECLARE)
  HRESULT ReadLabelFormat(int32_t label, LabelLayout* layout, TOLEBOOL flag,
                          int32_t* result) override;
  HRESULT WriteLabelFormat(int32_t label, const LabelLayout& layout, int32_t* result) override;
  HRESULT get_PLUTotalValue(int32_t i, int32_t j, std::u16string* value) override;

  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT QueryInterface(const GUID& iid, void** object) override;

  int32_t Window() override;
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
  ~TracingLink() override;

  // Writes "name(args) = status" and returns the status.
  HRESULT Emit(const char* name, std::initializer_list<std::string> args, HRESULT status);
  // Writes "name(args) = status -> value" and returns the status.
  HRESULT Emit(const char* name, std::initializer_list<std::string> args, HRESULT status,
               const std::string& value);
  // A getter or a setter of one value, forwarded and written.
  template <typename T>
  HRESULT Get(const char* name, HRESULT (ITVelkSM::*get)(T*), T* value);
  template <typename T>
  HRESULT Set(const char* name, HRESULT (ITVelkSM::*set)(T), std::type_identity_t<T> value);

  // Forwards a send to the inner pipeline; `name` is the operation's line when it is collected.
  HRESULT Sent(const char* name, int32_t number, bool read, HRESULT status, int32_t* result);
  // The line of a collected operation.
  HRESULT Collected(std::deque<const char*>& names, bool read, HRESULT status, int32_t* number,
                    int32_t* result);

  ITVelkSM* inner_;
  // Once QueryInterface found them: the inner pipeline, and its second interface if it has one.
  ITVelkSMPipeline* inner_pipeline_ = nullptr;
  ITVelkSMPipeline2* inner_pipeline2_ = nullptr;
  ITVelkSMPipeline3* inner_pipeline3_ = nullptr;
  ITVelkSMTotalsStream* inner_stream_ = nullptr;
  // The names of the writes and reads in flight, oldest first.
  std::deque<const char*> writes_in_flight_;
  std::deque<const char*> reads_in_flight_;
  // Lines of operations that could not be sent while earlier ones were in flight.
  std::vector<std::string> held_lines_;
  TraceSink sink_;
  uint32_t references_ = 1;
};

}  // namespace velk

#endif  // VELKCONS_SCALELINK_TRACING_LINK_H_
