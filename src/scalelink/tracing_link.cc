/*
 * Wraps a scale link and writes calls to a trace with their arguments, status and out values. A
 * plain call goes to the inner link first and Emit writes its line afterwards. A pipelined
 * operation is split: Sent notes its name when it goes out, and Collected writes the line when its
 * answer is fetched, so the trace reads as if the calls had been made one at a time.
 * QueryInterface sets the inner pipeline and stream pointers, so it has to succeed for an
 * interface before that interface's calls are used.
 */
#include "scalelink/tracing_link.h"

#include <optional>
#include <type_traits>
#include <utility>

#include "scalelink/link_figures.h"
#include "scalelink/result_codes.h"
#include "scalelink/trace_format.h"

namespace velk {
namespace {

// The name of a chained write in flight, told from that of a plain write by its address: both
// have the line of WritePLU.
constexpr char kChainedWritePLU[] = "WritePLU";

// Out arguments: the value the inner link left there, or null when the caller gave none.
std::string Out(const std::u16string* value) { return value ? TraceText(*value) : "null"; }
std::string Out(const int32_t* value) { return value ? TraceInt(*value) : "null"; }
std::string Out(const TOLEBOOL* value) { return value ? TraceBool(*value) : "null"; }

// Builds the part that both forms of Emit share: the name ReadPLU with the arguments 7 and false
// and status 0 gives "ReadPLU(7, false) = 0". The status is a signed decimal, so failures show as
// negative numbers.
std::string CallText(const char* name, std::initializer_list<std::string> args, HRESULT status) {
  std::string line = name;
  line += '(';
  bool first = true;
  for (const std::string& arg : args) {
    if (!first) line += ", ";
    line += arg;
    first = false;
  }
  line += ") = ";
  line += std::to_string(status);
  return line;
}

// The argument of a setter.
std::string Arg(const std::u16string& value) { return TraceText(value); }
std::string Arg(int32_t value) { return TraceInt(value); }
std::string Arg(TOLEBOOL value) { return TraceBool(value); }

}  // namespace

// Takes over the caller's reference to the inner link: there is no AddRef here, yet the destructor
// releases it.
TracingLink::TracingLink(ITVelkSM* inner, TraceSink sink) : inner_(inner), sink_(std::move(sink)) {}

TracingLink::~TracingLink() { inner_->Release(); }

HRESULT TracingLink::Emit(const char* name, std::initializer_list<std::string> args,
                          HRESULT status) {
  sink_(CallText(name, args, status));
  return status;
}

HRESULT TracingLink::Emit(const char* name, std::initializer_list<std::string> args, HRESULT status,
                          const std::string& value) {
  sink_(CallText(name, args, status) + " -> " + value);
  return status;
}

template <typename T>
HRESULT TracingLink::Get(const char* name, HRESULT (ITVelkSM::*get)(T*), T* value) {
  HRESULT status = (inner_->*get)(value);
  return Emit(name, {}, status, Out(value));
}

// T is deduced from the setter alone. std::type_identity_t keeps the value out of the deduction;
// otherwise a text would deduce std::u16string from the value but const std::u16string& from the
// setter, and the call would not compile.
template <typename T>
HRESULT TracingLink::Set(const char* name, HRESULT (ITVelkSM::*set)(T),
                         std::type_identity_t<T> value) {
  // The comparison with set_Connected compiles only for setters of this type, hence the
  // compile-time branch.
  if constexpr (std::is_same_v<T, TOLEBOOL>) {
    // What the connection that ends showed, for telling why it was fast or slow.
    if (set == &ITVelkSM::set_Connected && value == kOleFalse) {
      // Has to be asked before the call is passed on, because that call ends the connection. The
      // line starts with # to set it apart from the lines of calls.
      if (const std::optional<LinkFigures> figures = AskLinkFigures(*inner_)) {
        sink_("# link figures: " + LinkFiguresText(*figures));
      }
    }
  }
  HRESULT status = (inner_->*set)(value);
  return Emit(name, {Arg(value)}, status);
}

// Each call first reaches the inner link, then its line is written, so that out values are the
// ones the caller receives.

#define VELK_TRACE(kind, name, id) VELK_TRACE_##kind(name)
// VELK_TRACE pastes the kind of a member onto VELK_TRACE_ and so picks one of the macros below:
// kind Long defines a getter and a setter for int32_t, LongIn only the setter and TextOut only the
// getter.
#define VELK_TRACE_GET(name, T)                             \
  HRESULT TracingLink::get_##name(T* value) {               \
    return Get("get_" #name, &ITVelkSM::get_##name, value); \
  }
#define VELK_TRACE_SET(name, T)                             \
  HRESULT TracingLink::set_##name(T value) {                \
    return Set("set_" #name, &ITVelkSM::set_##name, value); \
  }
#define VELK_TRACE_Text(name) \
  VELK_TRACE_GET(name, std::u16string) VELK_TRACE_SET(name, const std::u16string&)
#define VELK_TRACE_Long(name) VELK_TRACE_GET(name, int32_t) VELK_TRACE_SET(name, int32_t)
#define VELK_TRACE_Bool(name) VELK_TRACE_GET(name, TOLEBOOL) VELK_TRACE_SET(name, TOLEBOOL)
#define VELK_TRACE_TextIn(name) VELK_TRACE_SET(name, const std::u16string&)
#define VELK_TRACE_LongIn(name) VELK_TRACE_SET(name, int32_t)
#define VELK_TRACE_BoolIn(name) VELK_TRACE_SET(name, TOLEBOOL)
#define VELK_TRACE_TextOut(name) VELK_TRACE_GET(name, std::u16string)
// The inner call is an argument of Emit, so it has finished before the line is written.
#define VELK_TRACE_Action(name) \
  HRESULT TracingLink::name() { return Emit(#name, {}, inner_->name()); }
// The status is taken in a statement of its own. Arguments are evaluated in no fixed order, so
// with the inner call inside Emit's list, Out(result) could read the result before it is set.
#define VELK_TRACE_Numbered(name)                                \
  HRESULT TracingLink::name(int32_t number, int32_t* result) {   \
    HRESULT status = inner_->name(number, result);               \
    return Emit(#name, {TraceInt(number)}, status, Out(result)); \
  }
#define VELK_TRACE_Read(name)                                                     \
  HRESULT TracingLink::name(int32_t number, TOLEBOOL flag, int32_t* result) {     \
    HRESULT status = inner_->name(number, flag, result);                          \
    return Emit(#name, {TraceInt(number), TraceBool(flag)}, status, Out(result)); \
  }
// These kinds expand to nothing, because their methods have other signatures and are written out
// by hand below. Without the empty macros the member list would not compile.
#define VELK_TRACE_ReadLayout(name)
#define VELK_TRACE_WriteLayout(name)
#define VELK_TRACE_TextOutAt(name)

VELK_SM_MEMBERS(VELK_TRACE)

HRESULT TracingLink::ReadLabelFormat(int32_t label, LabelLayout* layout, TOLEBOOL flag,
                                     int32_t* result) {
  HRESULT status = inner_->ReadLabelFormat(label, layout, flag, result);
  // Two out values follow the arrow, the result first and then the layout.
  std::string values = Out(result) + ", " + (layout ? TraceLayout(*layout) : "null");
  return Emit("ReadLabelFormat", {TraceInt(label), TraceBool(flag)}, status, values);
}

HRESULT TracingLink::WriteLabelFormat(int32_t label, const LabelLayout& layout, int32_t* result) {
  HRESULT status = inner_->WriteLabelFormat(label, layout, result);
  return Emit("WriteLabelFormat", {TraceInt(label), TraceLayout(layout)}, status, Out(result));
}

HRESULT TracingLink::get_PLUTotalValue(int32_t i, int32_t j, std::u16string* value) {
  HRESULT status = inner_->get_PLUTotalValue(i, j, value);
  return Emit("get_PLUTotalValue", {TraceInt(i), TraceInt(j)}, status, Out(value));
}

uint32_t TracingLink::AddRef() {
  uint32_t count = ++references_;
  // The new count stands in the place of the status, as in "AddRef() = 2".
  sink_(CallText("AddRef", {}, static_cast<HRESULT>(count)));
  return count;
}

uint32_t TracingLink::Release() {
  uint32_t remaining = --references_;
  // Written before the delete, since the sink is a member of this object; after it only the local
  // count may be used.
  sink_(CallText("Release", {}, static_cast<HRESULT>(remaining)));
  if (remaining == 0) delete this;
  return remaining;
}

// Asks the inner link first and offers an interface only when the inner link has it. The caller
// gets this object and not the inner one, so its later calls are traced as well.
HRESULT TracingLink::QueryInterface(const GUID& iid, void** object) {
  // The figures are no calls to trace: the inner link's own.
  if (iid == IID_ITVelkSMLinkFigures) return inner_->QueryInterface(iid, object);
  void* inner = nullptr;
  if (iid == IID_ITVelkSMPipeline || iid == IID_ITVelkSMPipeline2) {
    // An inner link with the first interface alone is traced through that one.
    if (inner_->QueryInterface(IID_ITVelkSMPipeline2, &inner) == kSOk) {
      // The second interface extends the first, so one pointer serves the calls of both.
      inner_pipeline2_ = static_cast<ITVelkSMPipeline2*>(inner);
      inner_pipeline_ = inner_pipeline2_;
    } else if (inner_->QueryInterface(IID_ITVelkSMPipeline, &inner) == kSOk) {
      inner_pipeline2_ = nullptr;
      inner_pipeline_ = static_cast<ITVelkSMPipeline*>(inner);
    } else {
      inner_pipeline_ = inner_pipeline2_ = nullptr;
    }
  } else if (iid == IID_ITVelkSMPipeline3) {
    inner_pipeline3_ = inner_->QueryInterface(iid, &inner) == kSOk
                           ? static_cast<ITVelkSMPipeline3*>(inner)
                           : nullptr;
    // Its calls of the other pipeline interfaces go to the same inner interface.
    if (inner_pipeline3_ != nullptr) inner_pipeline_ = inner_pipeline2_ = inner_pipeline3_;
    if (object == nullptr) return kEPointer;
    *object = inner_pipeline3_ != nullptr ? static_cast<ITVelkSMPipeline3*>(this) : nullptr;
    return inner_pipeline3_ != nullptr ? kSOk : kENoInterface;
  } else if (iid == IID_ITVelkSMTotalsStream) {
    inner_stream_ = inner_->QueryInterface(iid, &inner) == kSOk
                        ? static_cast<ITVelkSMTotalsStream*>(inner)
                        : nullptr;
  }
  // A null pointer stands for an interface that the inner link lacks.
  return OfferPipeline(iid, inner_pipeline_ != nullptr ? this : nullptr,
                       inner_pipeline2_ != nullptr ? this : nullptr,
                       inner_stream_ != nullptr ? this : nullptr, object);
}

int32_t TracingLink::Window() { return inner_pipeline_->Window(); }

// Notes an operation that went out, or writes the line of one that did not. The latter has no
// answer to collect, so its line is made here. If writes 7 and 8 are in flight and 9 fails to go
// out, the line of 9 is held until 7 and 8 have theirs.
HRESULT TracingLink::Sent(const char* name, int32_t number, bool read, HRESULT status,
                          int32_t* result) {
  if (status >= 0) {
    (read ? reads_in_flight_ : writes_in_flight_).push_back(name);
    return status;
  }
  // An operation that did not go out has its line after those of the ones sent before it.
  std::string line = read ? CallText(name, {TraceInt(number), "false"}, status)
                          : CallText(name, {TraceInt(number)}, status);
  line += " -> " + Out(result);
  if (reads_in_flight_.empty() && writes_in_flight_.empty()) {
    sink_(line);
  } else {
    held_lines_.push_back(std::move(line));
  }
  return status;
}

// Matches an answer with the oldest name in its queue, which relies on answers being collected in
// the order of sending, separately for reads and writes.
HRESULT TracingLink::Collected(std::deque<const char*>& names, bool read, HRESULT status,
                               int32_t* number, int32_t* result) {
  // Nothing was collected or nothing can be matched, so the queue keeps its names and no line is
  // written.
  if (status == kEUnexpected || number == nullptr || names.empty()) return status;
  const char* name = names.front();
  // Removed before the check below, so that a write without a line still leaves the queue.
  names.pop_front();
  if (name == kChainedWritePLU && status == kSOk && *result == kResultNotApplied) {
    // Held back by its chain: no call made at a time would have been.
  } else if (read) {
    // A pipelined read takes no flag; writing false gives its line the form of a plain read, such
    // as "ReadPLU(7, false) = 0 -> 0".
    Emit(name, {TraceInt(*number), "false"}, status, Out(result));
  } else {
    Emit(name, {TraceInt(*number)}, status, Out(result));
  }
  // Held lines wait until both queues are empty and then go out in the order in which they arose.
  if (reads_in_flight_.empty() && writes_in_flight_.empty()) {
    for (const std::string& line : held_lines_) sink_(line);
    held_lines_.clear();
  }
  return status;
}

HRESULT TracingLink::SendWritePLU(int32_t number, int32_t* result) {
  return Sent("WritePLU", number, false, inner_pipeline_->SendWritePLU(number, result), result);
}

HRESULT TracingLink::SendWritePLUChained(int32_t number, TOLEBOOL first, int32_t* result) {
  // Passes the named constant and not an equal literal, because Collected recognises a chained
  // write by this address.
  return Sent(kChainedWritePLU, number, false,
              inner_pipeline3_->SendWritePLUChained(number, first, result), result);
}

HRESULT TracingLink::SendWriteText(int32_t number, int32_t* result) {
  return Sent("WriteText", number, false, inner_pipeline2_->SendWriteText(number, result), result);
}

HRESULT TracingLink::SendWriteShopName(int32_t number, int32_t* result) {
  return Sent("WriteShopName", number, false, inner_pipeline2_->SendWriteShopName(number, result),
              result);
}

HRESULT TracingLink::SendReadPLU(int32_t number, int32_t* result) {
  return Sent("ReadPLU", number, true, inner_pipeline2_->SendReadPLU(number, result), result);
}

HRESULT TracingLink::SendReadText(int32_t number, int32_t* result) {
  return Sent("ReadText", number, true, inner_pipeline2_->SendReadText(number, result), result);
}

HRESULT TracingLink::SendReadShopName(int32_t number, int32_t* result) {
  return Sent("ReadShopName", number, true, inner_pipeline2_->SendReadShopName(number, result),
              result);
}

HRESULT TracingLink::CollectWrite(int32_t* number, int32_t* result) {
  return Collected(writes_in_flight_, false, inner_pipeline_->CollectWrite(number, result), number,
                   result);
}

// Reads are collected through the second pipeline interface, while writes need only the first.
HRESULT TracingLink::CollectRead(int32_t* number, int32_t* result) {
  return Collected(reads_in_flight_, true, inner_pipeline2_->CollectRead(number, result), number,
                   result);
}

// Switching the stream leaves nothing to collect, so its line is written at once.
HRESULT TracingLink::StreamTotals(TOLEBOOL on) {
  return Emit("StreamTotals", {TraceBool(on)}, inner_stream_->StreamTotals(on));
}

}  // namespace velk
