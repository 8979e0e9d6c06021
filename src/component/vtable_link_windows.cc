// The loader's interface over a component's vtable interface (com_link_adapter_windows.h).
#include <wrl/client.h>

#include <new>
#include <string>

#include "component/com_link_adapter_windows.h"
#include "component/com_values_windows.h"
#include "platform/code_page.h"
#include "scalelink/records.h"
#include "scalelink/result_codes.h"
#include "scalelink/velksm_pipeline.h"
#include "scalelink/velksm_settings.h"

namespace velk {
namespace {

using Microsoft::WRL::ComPtr;

// The program's diagnostics sink, as a COM object the component can hold.
class DiagnosticsSink final : public IVelkSMDiagnostics {
 public:
  explicit DiagnosticsSink(ITVelkSMDiagnostics* sink) : sink_(sink) {}
  DiagnosticsSink(const DiagnosticsSink&) = delete;
  DiagnosticsSink& operator=(const DiagnosticsSink&) = delete;

  ::HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != ::IID_IVelkSMDiagnostics) return E_NOINTERFACE;
    *object = static_cast<IVelkSMDiagnostics*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  ::HRESULT STDMETHODCALLTYPE Diagnostic(BSTR line) override {
    try {
      sink_->Diagnostic(Utf16ToUtf8(Bstr::TextOf(line)));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

 private:
  ~DiagnosticsSink() = default;

  ITVelkSMDiagnostics* sink_;
  ULONG references_ = 1;
};

class VtableLink final : public ITVelkSM,
                         public ITVelkSMPipeline2,
                         public ITVelkSMTotalsStream,
                         public ITVelkSMSettings {
 public:
  explicit VtableLink(::ITVelkSM* link) {
    // Takes the reference over (this ComPtr's Attach would add one).
    *link_.GetAddressOf() = link;
    link_.As(&settings_);
    link_.As(&pipeline_);
    link_.As(&stream_);
  }
  VtableLink(const VtableLink&) = delete;
  VtableLink& operator=(const VtableLink&) = delete;

  HRESULT set_IPAddress(const std::u16string& address) override {
    return PutText(&::ITVelkSM::put_IPAddress, address);
  }
  HRESULT set_Connected(TOLEBOOL connected) override {
    return Done(link_->put_Connected(connected));
  }
  HRESULT RunCommand(int32_t code, int32_t* result) override {
    return Numbered(&::ITVelkSM::RunCommand, code, result);
  }
  HRESULT ClearPLU() override { return Done(link_->ClearPLU()); }
  HRESULT ClearText() override { return Done(link_->ClearText()); }
  HRESULT ClearShopName() override { return Done(link_->ClearShopName()); }
  HRESULT set_LineNumber(int32_t line) override { return Done(link_->put_LineNumber(line)); }

  HRESULT ReadPLU(int32_t number, TOLEBOOL flag, int32_t* result) override {
    return Read(&::ITVelkSM::ReadPLU, number, flag, result);
  }
  HRESULT WritePLU(int32_t number, int32_t* result) override {
    return Numbered(&::ITVelkSM::WritePLU, number, result);
  }
  HRESULT get_UnitPrice(std::u16string* value) override {
    return GetText(&::ITVelkSM::get_UnitPrice, value);
  }
  HRESULT set_UnitPrice(const std::u16string& value) override {
    return PutText(&::ITVelkSM::put_UnitPrice, value);
  }
  HRESULT get_EANData(std::u16string* value) override {
    return GetText(&::ITVelkSM::get_EANData, value);
  }
  HRESULT set_EANData(const std::u16string& value) override {
    return PutText(&::ITVelkSM::put_EANData, value);
  }
  HRESULT get_UsedByDate(std::u16string* value) override {
    return GetText(&::ITVelkSM::get_UsedByDate, value);
  }
  HRESULT set_UsedByDate(const std::u16string& value) override {
    return PutText(&::ITVelkSM::put_UsedByDate, value);
  }
  HRESULT get_PLUName(std::u16string* value) override {
    return GetText(&::ITVelkSM::get_PLUName, value);
  }
  HRESULT set_PLUName(const std::u16string& value) override {
    return PutText(&::ITVelkSM::put_PLUName, value);
  }
  HRESULT get_Weighed(TOLEBOOL* value) override {
    if (value == nullptr) return kEPointer;
    *value = kOleFalse;
    return Done(link_->get_Weighed(value));
  }
  HRESULT set_Weighed(TOLEBOOL value) override { return Done(link_->put_Weighed(value)); }
  HRESULT get_MGDepart(int32_t* value) override {
    return GetLong(&::ITVelkSM::get_MGDepart, value);
  }
  HRESULT set_MGDepart(int32_t value) override { return Done(link_->put_MGDepart(value)); }
  HRESULT get_LabelFormat1(int32_t* value) override {
    return GetLong(&::ITVelkSM::get_LabelFormat1, value);
  }
  HRESULT set_LabelFormat1(int32_t value) override { return Done(link_->put_LabelFormat1(value)); }
  HRESULT get_BarcodeFormat(int32_t* value) override {
    return GetLong(&::ITVelkSM::get_BarcodeFormat, value);
  }
  HRESULT set_BarcodeFormat(int32_t value) override {
    return Done(link_->put_BarcodeFormat(value));
  }
  HRESULT set_TimePrint1(const std::u16string& value) override {
    return PutText(&::ITVelkSM::put_TimePrint1, value);
  }
  HRESULT set_TimePrint2(const std::u16string& value) override {
    return PutText(&::ITVelkSM::put_TimePrint2, value);
  }
  HRESULT set_Ingredient(const std::u16string& value) override {
    return PutText(&::ITVelkSM::put_Ingredient, value);
  }
  HRESULT get_TimePrint1(std::u16string* value) override {
    return GetText(&::ITVelkSM::get_TimePrint1, value);
  }
  HRESULT get_TimePrint2(std::u16string* value) override {
    return GetText(&::ITVelkSM::get_TimePrint2, value);
  }
  HRESULT get_Ingredient(std::u16string* value) override {
    return GetText(&::ITVelkSM::get_Ingredient, value);
  }
  HRESULT get_Font(int32_t* value) override { return GetLong(&::ITVelkSM::get_Font, value); }
  HRESULT set_Font(int32_t value) override { return Done(link_->put_Font(value)); }

  HRESULT ReadText(int32_t number, TOLEBOOL flag, int32_t* result) override {
    return Read(&::ITVelkSM::ReadText, number, flag, result);
  }
  HRESULT WriteText(int32_t number, int32_t* result) override {
    return Numbered(&::ITVelkSM::WriteText, number, result);
  }
  HRESULT get_Text(std::u16string* value) override { return GetText(&::ITVelkSM::get_Text, value); }
  HRESULT set_Text(const std::u16string& value) override {
    return PutText(&::ITVelkSM::put_Text, value);
  }
  HRESULT get_TextLabel(int32_t* value) override {
    return GetLong(&::ITVelkSM::get_TextLabel, value);
  }
  HRESULT set_TextLabel(int32_t value) override { return Done(link_->put_TextLabel(value)); }

  HRESULT ReadShopName(int32_t number, TOLEBOOL flag, int32_t* result) override {
    return Read(&::ITVelkSM::ReadShopName, number, flag, result);
  }
  HRESULT WriteShopName(int32_t number, int32_t* result) override {
    return Numbered(&::ITVelkSM::WriteShopName, number, result);
  }
  HRESULT get_ShopName(std::u16string* value) override {
    return GetText(&::ITVelkSM::get_ShopName, value);
  }
  HRESULT set_ShopName(const std::u16string& value) override {
    return PutText(&::ITVelkSM::put_ShopName, value);
  }
  HRESULT get_ShopLabel(int32_t* value) override {
    return GetLong(&::ITVelkSM::get_ShopLabel, value);
  }
  HRESULT set_ShopLabel(int32_t value) override { return Done(link_->put_ShopLabel(value)); }

  HRESULT ReadLabelFormat(int32_t label, LabelLayout* layout, TOLEBOOL flag,
                          int32_t* result) override {
    if (layout == nullptr || result == nullptr) return kEPointer;
    SAFEARRAY* array = NewLayoutArray(*layout);
    if (array == nullptr) return kEOutOfMemory;
    long answer = 0;
    const HRESULT status = Done(link_->ReadLabelFormat(label, &array, flag, &answer));
    *result = answer;
    // A layout that does not come back whole fails the read and leaves the caller's as it was.
    std::string fault;
    const bool whole = status < 0 || LayoutOfArray(array, layout, &fault);
    if (array != nullptr) SafeArrayDestroy(array);
    if (whole) return status;
    *result = kResultProtocolError;
    return Refuse("ReadLabelFormat gave back " + fault);
  }
  HRESULT WriteLabelFormat(int32_t label, const LabelLayout& layout, int32_t* result) override {
    if (result == nullptr) return kEPointer;
    SAFEARRAY* array = NewLayoutArray(layout);
    if (array == nullptr) return kEOutOfMemory;
    long answer = 0;
    const HRESULT status = Done(link_->WriteLabelFormat(label, array, &answer));
    SafeArrayDestroy(array);
    *result = answer;
    return status;
  }

  HRESULT ReadNextPLUTotal(int32_t after_plu, TOLEBOOL flag, int32_t* next) override {
    return Read(&::ITVelkSM::ReadNextPLUTotal, after_plu, flag, next);
  }
  HRESULT get_PLUTotalEAN(std::u16string* value) override {
    return GetText(&::ITVelkSM::get_PLUTotalEAN, value);
  }
  HRESULT get_PLUTotalMG(std::u16string* value) override {
    return GetText(&::ITVelkSM::get_PLUTotalMG, value);
  }
  HRESULT get_PLUTotalDate(std::u16string* value) override {
    return GetText(&::ITVelkSM::get_PLUTotalDate, value);
  }
  HRESULT get_PLUTotalValue(int32_t i, int32_t j, std::u16string* value) override {
    if (value == nullptr) return kEPointer;
    Bstr text;
    return Taken(Done(link_->get_PLUTotalValue(i, j, text.out())), text, value);
  }

  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override {
    const uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT QueryInterface(const GUID& iid, void** object) override {
    if (object == nullptr) return kEPointer;
    *object = nullptr;
    if (iid == IID_ITVelkSMSettings && settings_ != nullptr) {
      *object = static_cast<ITVelkSMSettings*>(this);
      return kSOk;
    }
    // What the component offers now, as the link inside it does.
    VARIANT_BOOL offered = VARIANT_FALSE;
    const bool streams =
        stream_ != nullptr && SUCCEEDED(stream_->get_Offered(&offered)) && offered != 0;
    const bool pipelined = Window() >= 2;
    return OfferPipeline(iid, pipelined ? this : nullptr, pipelined ? this : nullptr,
                         streams ? this : nullptr, object);
  }

  int32_t Window() override {
    long window = 1;
    if (pipeline_ == nullptr || FAILED(pipeline_->get_Window(&window))) return 1;
    return window;
  }
  HRESULT SendWritePLU(int32_t number, int32_t* result) override {
    return Send(&::ITVelkSMPipeline2::SendWritePLU, number, result);
  }
  HRESULT CollectWrite(int32_t* number, int32_t* result) override {
    return Collect(&::ITVelkSMPipeline2::CollectWrite, number, result);
  }
  HRESULT SendReadPLU(int32_t number, int32_t* result) override {
    return Send(&::ITVelkSMPipeline2::SendReadPLU, number, result);
  }
  HRESULT SendReadText(int32_t number, int32_t* result) override {
    return Send(&::ITVelkSMPipeline2::SendReadText, number, result);
  }
  HRESULT SendReadShopName(int32_t number, int32_t* result) override {
    return Send(&::ITVelkSMPipeline2::SendReadShopName, number, result);
  }
  HRESULT SendWriteText(int32_t number, int32_t* result) override {
    return Send(&::ITVelkSMPipeline2::SendWriteText, number, result);
  }
  HRESULT SendWriteShopName(int32_t number, int32_t* result) override {
    return Send(&::ITVelkSMPipeline2::SendWriteShopName, number, result);
  }
  HRESULT CollectRead(int32_t* number, int32_t* result) override {
    return Collect(&::ITVelkSMPipeline2::CollectRead, number, result);
  }

  HRESULT StreamTotals(TOLEBOOL on) override { return Done(stream_->StreamTotals(on)); }

  HRESULT set_Port(int32_t port) override { return Done(settings_->put_Port(port)); }
  HRESULT set_TimeoutMs(int32_t milliseconds) override {
    return Done(settings_->put_TimeoutMs(milliseconds));
  }
  HRESULT set_Window(int32_t window) override { return Done(settings_->put_Window(window)); }
  HRESULT set_Diagnostics(ITVelkSMDiagnostics* sink) override {
    diagnostics_ = sink;
    if (sink == nullptr) return Done(settings_->putref_Diagnostics(nullptr));
    auto* com_sink = new (std::nothrow) DiagnosticsSink(sink);
    if (com_sink == nullptr) return kEOutOfMemory;
    const HRESULT status = Done(settings_->putref_Diagnostics(com_sink));
    com_sink->Release();
    return status;
  }

 private:
  ~VtableLink() override = default;

  // The status of a call; a failure hands the component's reason, if it gave one, to the
  // program's sink.
  HRESULT Done(::HRESULT status) {
    if (FAILED(status) && diagnostics_ != nullptr) {
      const std::string why = TakeComErrorText();
      if (!why.empty()) diagnostics_->FailureReason(why);
    }
    return status;
  }

  HRESULT GetText(::HRESULT (STDMETHODCALLTYPE ::ITVelkSM::*get)(BSTR*), std::u16string* value) {
    if (value == nullptr) return kEPointer;
    Bstr text;
    return Taken(Done((link_.Get()->*get)(text.out())), text, value);
  }
  // A text the component gave back, refused beyond kMaxFieldText code units.
  HRESULT Taken(HRESULT status, const Bstr& text, std::u16string* value) {
    value->clear();
    const size_t length = SysStringLen(text.get());
    if (status >= 0 && length > kMaxFieldText) return Refuse("gave back " + TextTooLong(length));
    *value = text.text();
    return status;
  }
  // An answer of the component that breaks the interface: refused, with the reason.
  HRESULT Refuse(const std::string& what) {
    if (diagnostics_ != nullptr) diagnostics_->FailureReason("the component " + what);
    return kVelkEProtocol;
  }
  HRESULT PutText(::HRESULT (STDMETHODCALLTYPE ::ITVelkSM::*put)(BSTR),
                  const std::u16string& value) {
    Bstr text(value);
    return Done((link_.Get()->*put)(text.get()));
  }
  HRESULT GetLong(::HRESULT (STDMETHODCALLTYPE ::ITVelkSM::*get)(long*), int32_t* value) {
    if (value == nullptr) return kEPointer;
    long number = 0;
    const HRESULT status = Done((link_.Get()->*get)(&number));
    *value = number;
    return status;
  }
  HRESULT Numbered(::HRESULT (STDMETHODCALLTYPE ::ITVelkSM::*op)(long, long*), int32_t number,
                   int32_t* result) {
    if (result == nullptr) return kEPointer;
    long answer = 0;
    const HRESULT status = Done((link_.Get()->*op)(number, &answer));
    *result = answer;
    return status;
  }
  HRESULT Send(::HRESULT (STDMETHODCALLTYPE ::ITVelkSMPipeline2::*send)(long, long*),
               int32_t number, int32_t* result) {
    if (result == nullptr) return kEPointer;
    long answer = 0;
    const HRESULT status = Done((pipeline_.Get()->*send)(number, &answer));
    *result = answer;
    return status;
  }
  HRESULT Collect(::HRESULT (STDMETHODCALLTYPE ::ITVelkSMPipeline2::*collect)(long*, long*),
                  int32_t* number, int32_t* result) {
    if (number == nullptr || result == nullptr) return kEPointer;
    long record = 0;
    long answer = 0;
    const HRESULT status = Done((pipeline_.Get()->*collect)(&record, &answer));
    *number = record;
    *result = answer;
    return status;
  }
  HRESULT Read(::HRESULT (STDMETHODCALLTYPE ::ITVelkSM::*op)(long, VARIANT_BOOL, long*),
               int32_t number, TOLEBOOL flag, int32_t* result) {
    if (result == nullptr) return kEPointer;
    long answer = 0;
    const HRESULT status = Done((link_.Get()->*op)(number, flag, &answer));
    *result = answer;
    return status;
  }

  ComPtr<::ITVelkSM> link_;
  ComPtr<::ITVelkSMSettings> settings_;
  ComPtr<::ITVelkSMPipeline2> pipeline_;
  ComPtr<::ITVelkSMTotalsStream> stream_;
  ITVelkSMDiagnostics* diagnostics_ = nullptr;
  uint32_t references_ = 1;
};

}  // namespace

ITVelkSM* NewVtableLink(::ITVelkSM* link) { return new VtableLink(link); }

}  // namespace velk
