#include "scalelink/tracing_link.h"

#include <optional>
#include <utility>

#include "scalelink/link_figures.h"
#include "scalelink/trace_format.h"

namespace velk {
namespace {

// Out arguments: the value the inner link left there, or null when the caller gave none.
std::string Out(const std::u16string* value) { return value ? TraceText(*value) : "null"; }
std::string Out(const int32_t* value) { return value ? TraceInt(*value) : "null"; }
std::string Out(const TOLEBOOL* value) { return value ? TraceBool(*value) : "null"; }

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

template <typename T>
HRESULT TracingLink::Set(const char* name, HRESULT (ITVelkSM::*set)(T),
                         std::type_identity_t<T> value) {
  HRESULT status = (inner_->*set)(value);
  return Emit(name, {Arg(value)}, status);
}

// Each call first reaches the inner link, then its line is written, so that out values are the
// ones the caller receives.

HRESULT TracingLink::set_IPAddress(const std::u16string& address) {
  return Set("set_IPAddress", &ITVelkSM::set_IPAddress, address);
}

HRESULT TracingLink::set_Connected(TOLEBOOL connected) {
  // What the connection that ends showed, for telling why it was fast or slow.
  if (connected == kOleFalse) {
    if (const std::optional<LinkFigures> figures = AskLinkFigures(*inner_)) {
      sink_("# link figures: " + LinkFiguresText(*figures));
    }
  }
  return Set("set_Connected", &ITVelkSM::set_Connected, connected);
}

HRESULT TracingLink::RunCommand(int32_t code, int32_t* result) {
  HRESULT status = inner_->RunCommand(code, result);
  return Emit("RunCommand", {TraceInt(code)}, status, Out(result));
}

HRESULT TracingLink::ClearPLU() { return Emit("ClearPLU", {}, inner_->ClearPLU()); }

HRESULT TracingLink::ClearText() { return Emit("ClearText", {}, inner_->ClearText()); }

HRESULT TracingLink::ClearShopName() { return Emit("ClearShopName", {}, inner_->ClearShopName()); }

HRESULT TracingLink::set_LineNumber(int32_t line) {
  return Set("set_LineNumber", &ITVelkSM::set_LineNumber, line);
}

HRESULT TracingLink::ReadPLU(int32_t number, TOLEBOOL flag, int32_t* result) {
  HRESULT status = inner_->ReadPLU(number, flag, result);
  return Emit("ReadPLU", {TraceInt(number), TraceBool(flag)}, status, Out(result));
}

HRESULT TracingLink::WritePLU(int32_t number, int32_t* result) {
  HRESULT status = inner_->WritePLU(number, result);
  return Emit("WritePLU", {TraceInt(number)}, status, Out(result));
}

HRESULT TracingLink::get_UnitPrice(std::u16string* value) {
  return Get("get_UnitPrice", &ITVelkSM::get_UnitPrice, value);
}

HRESULT TracingLink::set_UnitPrice(const std::u16string& value) {
  return Set("set_UnitPrice", &ITVelkSM::set_UnitPrice, value);
}

HRESULT TracingLink::get_EANData(std::u16string* value) {
  return Get("get_EANData", &ITVelkSM::get_EANData, value);
}

HRESULT TracingLink::set_EANData(const std::u16string& value) {
  return Set("set_EANData", &ITVelkSM::set_EANData, value);
}

HRESULT TracingLink::get_UsedByDate(std::u16string* value) {
  return Get("get_UsedByDate", &ITVelkSM::get_UsedByDate, value);
}

HRESULT TracingLink::set_UsedByDate(const std::u16string& value) {
  return Set("set_UsedByDate", &ITVelkSM::set_UsedByDate, value);
}

HRESULT TracingLink::get_PLUName(std::u16string* value) {
  return Get("get_PLUName", &ITVelkSM::get_PLUName, value);
}

HRESULT TracingLink::set_PLUName(const std::u16string& value) {
  return Set("set_PLUName", &ITVelkSM::set_PLUName, value);
}

HRESULT TracingLink::get_Weighed(TOLEBOOL* value) {
  return Get("get_Weighed", &ITVelkSM::get_Weighed, value);
}

HRESULT TracingLink::set_Weighed(TOLEBOOL value) {
  return Set("set_Weighed", &ITVelkSM::set_Weighed, value);
}

HRESULT TracingLink::get_MGDepart(int32_t* value) {
  return Get("get_MGDepart", &ITVelkSM::get_MGDepart, value);
}

HRESULT TracingLink::set_MGDepart(int32_t value) {
  return Set("set_MGDepart", &ITVelkSM::set_MGDepart, value);
}

HRESULT TracingLink::get_LabelFormat1(int32_t* value) {
  return Get("get_LabelFormat1", &ITVelkSM::get_LabelFormat1, value);
}

HRESULT TracingLink::set_LabelFormat1(int32_t value) {
  return Set("set_LabelFormat1", &ITVelkSM::set_LabelFormat1, value);
}

HRESULT TracingLink::get_BarcodeFormat(int32_t* value) {
  return Get("get_BarcodeFormat", &ITVelkSM::get_BarcodeFormat, value);
}

HRESULT TracingLink::set_BarcodeFormat(int32_t value) {
  return Set("set_BarcodeFormat", &ITVelkSM::set_BarcodeFormat, value);
}

HRESULT TracingLink::set_TimePrint1(const std::u16string& value) {
  return Set("set_TimePrint1", &ITVelkSM::set_TimePrint1, value);
}

HRESULT TracingLink::set_TimePrint2(const std::u16string& value) {
  return Set("set_TimePrint2", &ITVelkSM::set_TimePrint2, value);
}

HRESULT TracingLink::set_Ingredient(const std::u16string& value) {
  return Set("set_Ingredient", &ITVelkSM::set_Ingredient, value);
}

HRESULT TracingLink::get_TimePrint1(std::u16string* value) {
  return Get("get_TimePrint1", &ITVelkSM::get_TimePrint1, value);
}

HRESULT TracingLink::get_TimePrint2(std::u16string* value) {
  return Get("get_TimePrint2", &ITVelkSM::get_TimePrint2, value);
}

HRESULT TracingLink::get_Ingredient(std::u16string* value) {
  return Get("get_Ingredient", &ITVelkSM::get_Ingredient, value);
}

HRESULT TracingLink::get_Font(int32_t* value) {
  return Get("get_Font", &ITVelkSM::get_Font, value);
}

HRESULT TracingLink::set_Font(int32_t value) { return Set("set_Font", &ITVelkSM::set_Font, value); }

HRESULT TracingLink::ReadText(int32_t number, TOLEBOOL flag, int32_t* result) {
  HRESULT status = inner_->ReadText(number, flag, result);
  return Emit("ReadText", {TraceInt(number), TraceBool(flag)}, status, Out(result));
}

HRESULT TracingLink::WriteText(int32_t number, int32_t* result) {
  HRESULT status = inner_->WriteText(number, result);
  return Emit("WriteText", {TraceInt(number)}, status, Out(result));
}

HRESULT TracingLink::get_Text(std::u16string* value) {
  return Get("get_Text", &ITVelkSM::get_Text, value);
}

HRESULT TracingLink::set_Text(const std::u16string& value) {
  return Set("set_Text", &ITVelkSM::set_Text, value);
}

HRESULT TracingLink::get_TextLabel(int32_t* value) {
  return Get("get_TextLabel", &ITVelkSM::get_TextLabel, value);
}

HRESULT TracingLink::set_TextLabel(int32_t value) {
  return Set("set_TextLabel", &ITVelkSM::set_TextLabel, value);
}

HRESULT TracingLink::ReadShopName(int32_t number, TOLEBOOL flag, int32_t* result) {
  HRESULT status = inner_->ReadShopName(number, flag, result);
  return Emit("ReadShopName", {TraceInt(number), TraceBool(flag)}, status, Out(result));
}

HRESULT TracingLink::WriteShopName(int32_t number, int32_t* result) {
  HRESULT status = inner_->WriteShopName(number, result);
  return Emit("WriteShopName", {TraceInt(number)}, status, Out(result));
}

HRESULT TracingLink::get_ShopName(std::u16string* value) {
  return Get("get_ShopName", &ITVelkSM::get_ShopName, value);
}

HRESULT TracingLink::set_ShopName(const std::u16string& value) {
  return Set("set_ShopName", &ITVelkSM::set_ShopName, value);
}

HRESULT TracingLink::get_ShopLabel(int32_t* value) {
  return Get("get_ShopLabel", &ITVelkSM::get_ShopLabel, value);
}

HRESULT TracingLink::set_ShopLabel(int32_t value) {
  return Set("set_ShopLabel", &ITVelkSM::set_ShopLabel, value);
}

HRESULT TracingLink::ReadLabelFormat(int32_t label, LabelLayout* layout, TOLEBOOL flag,
                                     int32_t* result) {
  HRESULT status = inner_->ReadLabelFormat(label, layout, flag, result);
  std::string values = Out(result) + ", " + (layout ? TraceLayout(*layout) : "null");
  return Emit("ReadLabelFormat", {TraceInt(label), TraceBool(flag)}, status, values);
}

HRESULT TracingLink::WriteLabelFormat(int32_t label, const LabelLayout& layout, int32_t* result) {
  HRESULT status = inner_->WriteLabelFormat(label, layout, result);
  return Emit("WriteLabelFormat", {TraceInt(label), TraceLayout(layout)}, status, Out(result));
}

HRESULT TracingLink::ReadNextPLUTotal(int32_t after_plu, TOLEBOOL flag, int32_t* next) {
  HRESULT status = inner_->ReadNextPLUTotal(after_plu, flag, next);
  return Emit("ReadNextPLUTotal", {TraceInt(after_plu), TraceBool(flag)}, status, Out(next));
}

HRESULT TracingLink::get_PLUTotalEAN(std::u16string* value) {
  return Get("get_PLUTotalEAN", &ITVelkSM::get_PLUTotalEAN, value);
}

HRESULT TracingLink::get_PLUTotalMG(std::u16string* value) {
  return Get("get_PLUTotalMG", &ITVelkSM::get_PLUTotalMG, value);
}

HRESULT TracingLink::get_PLUTotalDate(std::u16string* value) {
  return Get("get_PLUTotalDate", &ITVelkSM::get_PLUTotalDate, value);
}

HRESULT TracingLink::get_PLUTotalValue(int32_t i, int32_t j, std::u16string* value) {
  HRESULT status = inner_->get_PLUTotalValue(i, j, value);
  return Emit("get_PLUTotalValue", {TraceInt(i), TraceInt(j)}, status, Out(value));
}

uint32_t TracingLink::AddRef() {
  uint32_t count = ++references_;
  sink_(CallText("AddRef", {}, static_cast<HRESULT>(count)));
  return count;
}

uint32_t TracingLink::Release() {
  uint32_t remaining = --references_;
  sink_(CallText("Release", {}, static_cast<HRESULT>(remaining)));
  if (remaining == 0) delete this;
  return remaining;
}

HRESULT TracingLink::QueryInterface(const GUID& iid, void** object) {
  // The figures are no calls to trace: the inner link's own.
  if (iid == IID_ITVelkSMLinkFigures) return inner_->QueryInterface(iid, object);
  void* inner = nullptr;
  if (iid == IID_ITVelkSMPipeline || iid == IID_ITVelkSMPipeline2) {
    // An inner link with the first interface alone is traced through that one.
    if (inner_->QueryInterface(IID_ITVelkSMPipeline2, &inner) == kSOk) {
      inner_pipeline2_ = static_cast<ITVelkSMPipeline2*>(inner);
      inner_pipeline_ = inner_pipeline2_;
    } else if (inner_->QueryInterface(IID_ITVelkSMPipeline, &inner) == kSOk) {
      inner_pipeline2_ = nullptr;
      inner_pipeline_ = static_cast<ITVelkSMPipeline*>(inner);
    } else {
      inner_pipeline_ = inner_pipeline2_ = nullptr;
    }
  } else if (iid == IID_ITVelkSMTotalsStream) {
    inner_stream_ = inner_->QueryInterface(iid, &inner) == kSOk
                        ? static_cast<ITVelkSMTotalsStream*>(inner)
                        : nullptr;
  }
  return OfferPipeline(iid, inner_pipeline_ != nullptr ? this : nullptr,
                       inner_pipeline2_ != nullptr ? this : nullptr,
                       inner_stream_ != nullptr ? this : nullptr, object);
}

int32_t TracingLink::Window() { return inner_pipeline_->Window(); }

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

HRESULT TracingLink::Collected(std::deque<const char*>& names, bool read, HRESULT status,
                               int32_t* number, int32_t* result) {
  if (status == kEUnexpected || number == nullptr || names.empty()) return status;
  const char* name = names.front();
  names.pop_front();
  if (read) {
    Emit(name, {TraceInt(*number), "false"}, status, Out(result));
  } else {
    Emit(name, {TraceInt(*number)}, status, Out(result));
  }
  if (reads_in_flight_.empty() && writes_in_flight_.empty()) {
    for (const std::string& line : held_lines_) sink_(line);
    held_lines_.clear();
  }
  return status;
}

HRESULT TracingLink::SendWritePLU(int32_t number, int32_t* result) {
  return Sent("WritePLU", number, false, inner_pipeline_->SendWritePLU(number, result), result);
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

HRESULT TracingLink::CollectRead(int32_t* number, int32_t* result) {
  return Collected(reads_in_flight_, true, inner_pipeline2_->CollectRead(number, result), number,
                   result);
}

HRESULT TracingLink::StreamTotals(TOLEBOOL on) {
  return Emit("StreamTotals", {TraceBool(on)}, inner_stream_->StreamTotals(on));
}

}  // namespace velk
