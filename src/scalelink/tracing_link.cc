#include "scalelink/tracing_link.h"

#include <utility>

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

// Each call first reaches the inner link, then its line is written, so that out values are the
// ones the caller receives.

HRESULT TracingLink::set_IPAddress(const std::u16string& address) {
  HRESULT status = inner_->set_IPAddress(address);
  return Emit("set_IPAddress", {TraceText(address)}, status);
}

HRESULT TracingLink::set_Connected(TOLEBOOL connected) {
  HRESULT status = inner_->set_Connected(connected);
  return Emit("set_Connected", {TraceBool(connected)}, status);
}

HRESULT TracingLink::RunCommand(int32_t code, int32_t* result) {
  HRESULT status = inner_->RunCommand(code, result);
  return Emit("RunCommand", {TraceInt(code)}, status, Out(result));
}

HRESULT TracingLink::ClearPLU() { return Emit("ClearPLU", {}, inner_->ClearPLU()); }

HRESULT TracingLink::ClearText() { return Emit("ClearText", {}, inner_->ClearText()); }

HRESULT TracingLink::ClearShopName() { return Emit("ClearShopName", {}, inner_->ClearShopName()); }

HRESULT TracingLink::set_LineNumber(int32_t line) {
  HRESULT status = inner_->set_LineNumber(line);
  return Emit("set_LineNumber", {TraceInt(line)}, status);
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
  HRESULT status = inner_->get_UnitPrice(value);
  return Emit("get_UnitPrice", {}, status, Out(value));
}

HRESULT TracingLink::set_UnitPrice(const std::u16string& value) {
  HRESULT status = inner_->set_UnitPrice(value);
  return Emit("set_UnitPrice", {TraceText(value)}, status);
}

HRESULT TracingLink::get_EANData(std::u16string* value) {
  HRESULT status = inner_->get_EANData(value);
  return Emit("get_EANData", {}, status, Out(value));
}

HRESULT TracingLink::set_EANData(const std::u16string& value) {
  HRESULT status = inner_->set_EANData(value);
  return Emit("set_EANData", {TraceText(value)}, status);
}

HRESULT TracingLink::get_UsedByDate(std::u16string* value) {
  HRESULT status = inner_->get_UsedByDate(value);
  return Emit("get_UsedByDate", {}, status, Out(value));
}

HRESULT TracingLink::set_UsedByDate(const std::u16string& value) {
  HRESULT status = inner_->set_UsedByDate(value);
  return Emit("set_UsedByDate", {TraceText(value)}, status);
}

HRESULT TracingLink::get_PLUName(std::u16string* value) {
  HRESULT status = inner_->get_PLUName(value);
  return Emit("get_PLUName", {}, status, Out(value));
}

HRESULT TracingLink::set_PLUName(const std::u16string& value) {
  HRESULT status = inner_->set_PLUName(value);
  return Emit("set_PLUName", {TraceText(value)}, status);
}

HRESULT TracingLink::get_Weighed(TOLEBOOL* value) {
  HRESULT status = inner_->get_Weighed(value);
  return Emit("get_Weighed", {}, status, Out(value));
}

HRESULT TracingLink::set_Weighed(TOLEBOOL value) {
  HRESULT status = inner_->set_Weighed(value);
  return Emit("set_Weighed", {TraceBool(value)}, status);
}

HRESULT TracingLink::get_MGDepart(int32_t* value) {
  HRESULT status = inner_->get_MGDepart(value);
  return Emit("get_MGDepart", {}, status, Out(value));
}

HRESULT TracingLink::set_MGDepart(int32_t value) {
  HRESULT status = inner_->set_MGDepart(value);
  return Emit("set_MGDepart", {TraceInt(value)}, status);
}

HRESULT TracingLink::get_LabelFormat1(int32_t* value) {
  HRESULT status = inner_->get_LabelFormat1(value);
  return Emit("get_LabelFormat1", {}, status, Out(value));
}

HRESULT TracingLink::set_LabelFormat1(int32_t value) {
  HRESULT status = inner_->set_LabelFormat1(value);
  return Emit("set_LabelFormat1", {TraceInt(value)}, status);
}

HRESULT TracingLink::get_BarcodeFormat(int32_t* value) {
  HRESULT status = inner_->get_BarcodeFormat(value);
  return Emit("get_BarcodeFormat", {}, status, Out(value));
}

HRESULT TracingLink::set_BarcodeFormat(int32_t value) {
  HRESULT status = inner_->set_BarcodeFormat(value);
  return Emit("set_BarcodeFormat", {TraceInt(value)}, status);
}

HRESULT TracingLink::set_TimePrint1(const std::u16string& value) {
  HRESULT status = inner_->set_TimePrint1(value);
  return Emit("set_TimePrint1", {TraceText(value)}, status);
}

HRESULT TracingLink::set_TimePrint2(const std::u16string& value) {
  HRESULT status = inner_->set_TimePrint2(value);
  return Emit("set_TimePrint2", {TraceText(value)}, status);
}

HRESULT TracingLink::set_Ingredient(const std::u16string& value) {
  HRESULT status = inner_->set_Ingredient(value);
  return Emit("set_Ingredient", {TraceText(value)}, status);
}

HRESULT TracingLink::get_Font(int32_t* value) {
  HRESULT status = inner_->get_Font(value);
  return Emit("get_Font", {}, status, Out(value));
}

HRESULT TracingLink::set_Font(int32_t value) {
  HRESULT status = inner_->set_Font(value);
  return Emit("set_Font", {TraceInt(value)}, status);
}

HRESULT TracingLink::ReadText(int32_t number, TOLEBOOL flag, int32_t* result) {
  HRESULT status = inner_->ReadText(number, flag, result);
  return Emit("ReadText", {TraceInt(number), TraceBool(flag)}, status, Out(result));
}

HRESULT TracingLink::WriteText(int32_t number, int32_t* result) {
  HRESULT status = inner_->WriteText(number, result);
  return Emit("WriteText", {TraceInt(number)}, status, Out(result));
}

HRESULT TracingLink::get_Text(std::u16string* value) {
  HRESULT status = inner_->get_Text(value);
  return Emit("get_Text", {}, status, Out(value));
}

HRESULT TracingLink::set_Text(const std::u16string& value) {
  HRESULT status = inner_->set_Text(value);
  return Emit("set_Text", {TraceText(value)}, status);
}

HRESULT TracingLink::get_TextLabel(int32_t* value) {
  HRESULT status = inner_->get_TextLabel(value);
  return Emit("get_TextLabel", {}, status, Out(value));
}

HRESULT TracingLink::set_TextLabel(int32_t value) {
  HRESULT status = inner_->set_TextLabel(value);
  return Emit("set_TextLabel", {TraceInt(value)}, status);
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
  HRESULT status = inner_->get_ShopName(value);
  return Emit("get_ShopName", {}, status, Out(value));
}

HRESULT TracingLink::set_ShopName(const std::u16string& value) {
  HRESULT status = inner_->set_ShopName(value);
  return Emit("set_ShopName", {TraceText(value)}, status);
}

HRESULT TracingLink::get_ShopLabel(int32_t* value) {
  HRESULT status = inner_->get_ShopLabel(value);
  return Emit("get_ShopLabel", {}, status, Out(value));
}

HRESULT TracingLink::set_ShopLabel(int32_t value) {
  HRESULT status = inner_->set_ShopLabel(value);
  return Emit("set_ShopLabel", {TraceInt(value)}, status);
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
  HRESULT status = inner_->get_PLUTotalEAN(value);
  return Emit("get_PLUTotalEAN", {}, status, Out(value));
}

HRESULT TracingLink::get_PLUTotalMG(std::u16string* value) {
  HRESULT status = inner_->get_PLUTotalMG(value);
  return Emit("get_PLUTotalMG", {}, status, Out(value));
}

HRESULT TracingLink::get_PLUTotalDate(std::u16string* value) {
  HRESULT status = inner_->get_PLUTotalDate(value);
  return Emit("get_PLUTotalDate", {}, status, Out(value));
}

HRESULT TracingLink::get_PLUTotalValue(int32_t i, int32_t j, std::u16string* value) {
  HRESULT status = inner_->get_PLUTotalValue(i, j, value);
  return Emit("get_PLUTotalValue", {TraceInt(i), TraceInt(j)}, status, Out(value));
}

uint32_t TracingLink::Release() {
  uint32_t remaining = --references_;
  sink_(CallText("Release", {}, static_cast<HRESULT>(remaining)));
  if (remaining == 0) delete this;
  return remaining;
}

}  // namespace velk
