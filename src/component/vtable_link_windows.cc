// The loader's interface over a component's vtable interface (com_link_adapter_windows.h).
#include <wrl/client.h>

#include <new>
#include <string>

#include "component/com_link_adapter_windows.h"
#include "component/com_values_windows.h"
#include "platform/code_page.h"
#include "scalelink/records.h"
#include "scalelink/result_codes.h"
#include "scalelink/velksm_methods.h"
#include "scalelink/velksm_pipeline.h"
#include "scalelink/velksm_settings.h"

namespace velk {
namespace {

using Microsoft::WRL::ComPtr;

// The program's diagnostics sink, as a COM object the component can hold.
class DiagnosticsSink final : public IVelkSMDiagnostics {
 public:
  // The sink is borrowed: it stays the program's object and must outlive every reference the
  // component holds on this one.
  explicit DiagnosticsSink(ITVelkSMDiagnostics* sink) : sink_(sink) {}
  DiagnosticsSink(const DiagnosticsSink&) = delete;
  DiagnosticsSink& operator=(const DiagnosticsSink&) = delete;

  ::HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Two identifiers are answered, and both lead to the same pointer, since the interface is the
    // class's single base. Any other request leaves the null written above.
    if (iid != IID_IUnknown && iid != ::IID_IVelkSMDiagnostics) return E_NOINTERFACE;
    *object = static_cast<IVelkSMDiagnostics*>(this);
    // The pointer just handed out counts as a reference of the caller, who gives it back with
    // Release.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied to a local because the object, and references_ with it, is gone after
    // the delete.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  ::HRESULT STDMETHODCALLTYPE Diagnostic(BSTR line) override {
    try {
      // The line arrives as UTF-16 and the program's sink takes UTF-8. The conversion allocates,
      // hence the separate answer for exhausted memory below.
      sink_->Diagnostic(Utf16ToUtf8(Bstr::TextOf(line)));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      // No exception goes back into the component, which may be of another language.
      return E_UNEXPECTED;
    }
    return S_OK;
  }

 private:
  // Private, so that the object can only live on the heap and end through Release.
  ~DiagnosticsSink() = default;

  ITVelkSMDiagnostics* sink_;
  // Starts at 1 for whoever made the object; set_Diagnostics gives that reference up once the
  // component has been offered the sink.
  ULONG references_ = 1;
};

// The members of velksm_methods.h onto the component's: set_X and get_X onto put_X and get_X.
#define VELK_VTABLE(kind, name, id) VELK_VTABLE_##kind(name)
// The generated members only name the component's method; the null checks, the length limit and
// the failure report sit once in GetText, PutText and the other helpers of VtableLink.
#define VELK_VTABLE_TextOut(name)                      \
  HRESULT get_##name(std::u16string* value) override { \
    return GetText(&::ITVelkSM::get_##name, value);    \
  }
#define VELK_VTABLE_TextIn(name)                             \
  HRESULT set_##name(const std::u16string& value) override { \
    return PutText(&::ITVelkSM::put_##name, value);          \
  }
#define VELK_VTABLE_LongIn(name) \
  HRESULT set_##name(int32_t value) override { return Done(link_->put_##name(value)); }
#define VELK_VTABLE_BoolIn(name) \
  HRESULT set_##name(TOLEBOOL value) override { return Done(link_->put_##name(value)); }
#define VELK_VTABLE_Text(name) VELK_VTABLE_TextOut(name) VELK_VTABLE_TextIn(name)
// A readable and writable member is its getter plus the In form, so the setter is written in one
// place for both kinds.
#define VELK_VTABLE_Long(name)                                                                    \
  HRESULT get_##name(int32_t* value) override { return GetLong(&::ITVelkSM::get_##name, value); } \
  VELK_VTABLE_LongIn(name)
#define VELK_VTABLE_Bool(name)                                                                     \
  HRESULT get_##name(TOLEBOOL* value) override { return GetBool(&::ITVelkSM::get_##name, value); } \
  VELK_VTABLE_BoolIn(name)
#define VELK_VTABLE_Action(name) \
  HRESULT name() override { return Done(link_->name()); }
#define VELK_VTABLE_Numbered(name)                         \
  HRESULT name(int32_t number, int32_t* result) override { \
    return Numbered(&::ITVelkSM::name, number, result);    \
  }
#define VELK_VTABLE_Read(name)                                            \
  HRESULT name(int32_t number, TOLEBOOL flag, int32_t* result) override { \
    return Read(&::ITVelkSM::name, number, flag, result);                 \
  }
// These three kinds expand to nothing, because their members need conversions of their own:
// ReadLabelFormat, WriteLabelFormat and get_PLUTotalValue are written by hand in the class. A
// further member of such a kind needs a handwritten override too.
#define VELK_VTABLE_ReadLayout(name)
#define VELK_VTABLE_WriteLayout(name)
#define VELK_VTABLE_TextOutAt(name)

// Shows one component to the program through the program's own four interfaces. The class has all
// four as bases, whatever the component supports; QueryInterface decides which of the optional
// three a caller may get, and the calls behind them rely on that.
class VtableLink final : public ITVelkSM,
                         public ITVelkSMPipeline2,
                         public ITVelkSMTotalsStream,
                         public ITVelkSMSettings {
 public:
  explicit VtableLink(::ITVelkSM* link) {
    // Takes the reference over (this ComPtr's Attach would add one).
    *link_.GetAddressOf() = link;
    // The results are not looked at: an interface the component lacks leaves its pointer null, and
    // that null is what QueryInterface and Window test later.
    link_.As(&settings_);
    link_.As(&pipeline_);
    link_.As(&stream_);
  }
  VtableLink(const VtableLink&) = delete;
  VtableLink& operator=(const VtableLink&) = delete;

  // Expands to the overrides of the list's members, by kind, through the macros above.
  VELK_SM_MEMBERS(VELK_VTABLE)

  HRESULT ReadLabelFormat(int32_t label, LabelLayout* layout, TOLEBOOL flag,
                          int32_t* result) override {
    // Both pointers are checked before the array exists, so this return has nothing to free.
    if (layout == nullptr || result == nullptr) return kEPointer;
    // The caller's layout goes in as the array's first content. The array is passed by address, so
    // the component may hand back another one or null.
    SAFEARRAY* array = NewLayoutArray(*layout);
    if (array == nullptr) return kEOutOfMemory;
    long answer = 0;
    const HRESULT status = Done(link_->ReadLabelFormat(label, &array, flag, &answer));
    *result = answer;
    // A layout that does not come back whole fails the read and leaves the caller's as it was.
    const Status taken = status < 0 ? Status() : LayoutOfArray(array, layout);
    // Only after LayoutOfArray has read it. The pointer may have become null during the call.
    if (array != nullptr) SafeArrayDestroy(array);
    // A failed call skipped the conversion and put a default Status in its place, so it leaves
    // here with its own status and the component's answer.
    if (taken.ok()) return status;
    *result = kResultProtocolError;
    return Refuse("ReadLabelFormat gave back " + taken.Message());
  }
  HRESULT WriteLabelFormat(int32_t label, const LabelLayout& layout, int32_t* result) override {
    if (result == nullptr) return kEPointer;
    // The array is input alone here: this side makes it and frees it after the call, whether the
    // call succeeded or failed.
    SAFEARRAY* array = NewLayoutArray(layout);
    if (array == nullptr) return kEOutOfMemory;
    long answer = 0;
    const HRESULT status = Done(link_->WriteLabelFormat(label, array, &answer));
    SafeArrayDestroy(array);
    *result = answer;
    return status;
  }

  HRESULT get_PLUTotalValue(int32_t i, int32_t j, std::u16string* value) override {
    if (value == nullptr) return kEPointer;
    Bstr text;
    // Taken receives text by reference, so it sees what the call stored through text.out(),
    // whichever argument is evaluated first.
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
    // set_Port, set_TimeoutMs, set_Window and set_Diagnostics use settings_ without a check; this
    // condition is what keeps callers from reaching them when it is null.
    if (iid == IID_ITVelkSMSettings && settings_ != nullptr) {
      *object = static_cast<ITVelkSMSettings*>(this);
      return kSOk;
    }
    // What the component offers now, as the link inside it does.
    VARIANT_BOOL offered = VARIANT_FALSE;
    // Streaming needs three things: the interface, a successful get_Offered and a value other than
    // zero. A failing call counts as not offered.
    const bool streams =
        stream_ != nullptr && SUCCEEDED(stream_->get_Offered(&offered)) && offered != 0;
    // A window of 1 means one request at a time, so there is nothing to pipeline. A component
    // without the pipeline interface gives 1 as well, and null goes to OfferPipeline instead of
    // this object.
    const bool pipelined = Window() >= 2;
    return OfferPipeline(iid, pipelined ? this : nullptr, pipelined ? this : nullptr,
                         streams ? this : nullptr, object);
  }

  // Falls back to 1 when the interface is missing or the call fails, so this method, unlike the
  // Send and Collect ones, can be called with pipeline_ null.
  int32_t Window() override {
    long window = 1;
    if (pipeline_ == nullptr || FAILED(pipeline_->get_Window(&window))) return 1;
    return window;
  }
  // The Send and Collect methods use pipeline_ unchecked: QueryInterface offers them only after
  // Window gave 2 or more, which it cannot do with a null pipeline_.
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

  // stream_ is not null for a caller who got this interface from QueryInterface.
  HRESULT StreamTotals(TOLEBOOL on) override { return Done(stream_->StreamTotals(on)); }

  HRESULT set_Port(int32_t port) override { return Done(settings_->put_Port(port)); }
  HRESULT set_TimeoutMs(int32_t milliseconds) override {
    return Done(settings_->put_TimeoutMs(milliseconds));
  }
  HRESULT set_Window(int32_t window) override { return Done(settings_->put_Window(window)); }
  HRESULT set_Diagnostics(ITVelkSMDiagnostics* sink) override {
    // Stored before the component is told, so that a failure of putref_Diagnostics itself is
    // already reported to the new sink. With null, the component's sink is cleared and Done
    // reports to nobody.
    diagnostics_ = sink;
    if (sink == nullptr) return Done(settings_->putref_Diagnostics(nullptr));
    auto* com_sink = new (std::nothrow) DiagnosticsSink(sink);
    if (com_sink == nullptr) return kEOutOfMemory;
    const HRESULT status = Done(settings_->putref_Diagnostics(com_sink));
    // Gives up the maker's reference. If the component kept the sink, its own reference holds it;
    // if it did not, the object ends here.
    com_sink->Release();
    return status;
  }

 private:
  ~VtableLink() override = default;

  // The status of a call; a failure hands the component's reason, if it gave one, to the
  // program's sink.
  HRESULT Done(::HRESULT status) {
    // The text is fetched right at the failed call, and only when a sink is there to receive it.
    // The status goes back unchanged either way.
    if (FAILED(status) && diagnostics_ != nullptr) {
      const std::string why = TakeComErrorText();
      if (!why.empty()) diagnostics_->FailureReason(why);
    }
    return status;
  }

  // The raw pointer from Get() is needed because ComPtr has no ->* operator for calling through a
  // member pointer.
  HRESULT GetText(::HRESULT (STDMETHODCALLTYPE ::ITVelkSM::*get)(BSTR*), std::u16string* value) {
    if (value == nullptr) return kEPointer;
    Bstr text;
    return Taken(Done((link_.Get()->*get)(text.out())), text, value);
  }
  // A text the component gave back, refused beyond kMaxFieldText code units.
  HRESULT Taken(HRESULT status, const Bstr& text, std::u16string* value) {
    // Cleared first, so a refused text leaves the caller an empty string and not the previous one.
    value->clear();
    // SysStringLen counts UTF-16 units and gives 0 for a null BSTR, so a component that returned
    // no text passes the limit.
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
    // The BSTR belongs to this local and lives until the call has returned.
    Bstr text(value);
    return Done((link_.Get()->*put)(text.get()));
  }
  // The caller's pointer goes straight through, set to false beforehand in case the component
  // leaves it alone.
  HRESULT GetBool(::HRESULT (STDMETHODCALLTYPE ::ITVelkSM::*get)(VARIANT_BOOL*), TOLEBOOL* value) {
    if (value == nullptr) return kEPointer;
    *value = kOleFalse;
    return Done((link_.Get()->*get)(value));
  }
  HRESULT GetLong(::HRESULT (STDMETHODCALLTYPE ::ITVelkSM::*get)(long*), int32_t* value) {
    if (value == nullptr) return kEPointer;
    // A long of its own, since long* and int32_t* are different pointer types although both are 32
    // bits wide on Windows. It starts at 0, which the caller gets if a failing component stores
    // nothing.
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
    // Both outputs are required, and checked before the call: a collected answer could not be
    // delivered otherwise.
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
  // Borrowed like the sink inside DiagnosticsSink: the program keeps it alive, or clears it with
  // set_Diagnostics(nullptr).
  ITVelkSMDiagnostics* diagnostics_ = nullptr;
  uint32_t references_ = 1;
};

}  // namespace

// The caller's reference on link passes to the new object, which starts with one reference of its
// own for the caller to release.
ITVelkSM* NewVtableLink(::ITVelkSM* link) { return new VtableLink(link); }

}  // namespace velk
