/*
 * Wraps one link in a COM object. Calls arrive through the vtable interfaces or through IDispatch,
 * whose Invoke has the type information call the same vtable methods. These convert BSTR, long and
 * SAFEARRAY values to and from the link's own types and run the link's method inside Guard, which
 * turns exceptions into status codes and a reported reason into error information. The object is
 * also the link's diagnostics receiver, so a reason stored during a call is there for Guard when
 * that call returns. CreateComLink makes the object and hands it the caller's reference to the
 * link.
 */
#include "component/com_tvelksm_windows.h"

#include <new>
#include <utility>

#include "component/com_members_windows.h"
#include "component/com_values_windows.h"
#include "platform/code_page.h"
#include "platform/host_lookup.h"
#include "scalelink/link_defaults.h"
#include "scalelink/link_settings.h"
#include "scalelink/result_codes.h"
#include "scalelink/velksm_methods.h"
#include "scalelink/velksm_pipeline.h"

namespace velk {
namespace {

using Microsoft::WRL::ComPtr;

// Raised in ComLink's constructor and lowered in its destructor, by interlocked steps so that
// threads creating and releasing objects at the same time lose no count.
LONG live_objects = 0;

// Dispatch identifiers from this one on are ITVelkSMSettings's (velksm.idl).
constexpr DISPID kFirstSettingsDispid = 100;

// Owns one reference to the link and deletes itself when its own count reaches zero. The private
// base is the link's way to call back; QueryInterface does not hand it out.
class ComLink final : public ::ITVelkSM,
                      public ::ITVelkSMSettings,
                      public ::ITVelkSMPipeline2,
                      public ::ITVelkSMTotalsStream,
                      public ISupportErrorInfo,
                      private ITVelkSMDiagnostics {
 public:
  ComLink(velk::ITVelkSM* link, const LinkTypeInfo& types, ComInterfaces interfaces)
      : link_(link), types_(types), interfaces_(interfaces) {
    void* settings = nullptr;
    // A link without the settings interface is still wrapped: settings_ stays null, and PutSetting
    // then answers E_NOTIMPL.
    if (link_->QueryInterface(IID_ITVelkSMSettings, &settings) >= 0) {
      settings_ = static_cast<velk::ITVelkSMSettings*>(settings);
      // From here on the link can call back into this object, so the destructor has to withdraw
      // the pointer.
      settings_->set_Diagnostics(this);
    }
    InterlockedIncrement(&live_objects);
  }
  ComLink(const ComLink&) = delete;
  ComLink& operator=(const ComLink&) = delete;

  // IUnknown.
  ::HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // With kDispatchOnly a query for ITVelkSM ends in E_NOINTERFACE although the object implements
    // it, while IUnknown, IDispatch and ISupportErrorInfo are still answered.
    const bool all = interfaces_ == ComInterfaces::kAll;
    // COM identity needs the same pointer for every IUnknown query, so that one is tied to the
    // ITVelkSM base. The casts matter: each base has its own address in the object, and a void
    // pointer made straight from `this` would reach the wrong vtable.
    if (iid == IID_IUnknown || iid == IID_IDispatch || (all && iid == ::IID_ITVelkSM)) {
      *object = static_cast<::ITVelkSM*>(this);
    } else if (all && iid == ::IID_ITVelkSMSettings) {
      *object = static_cast<::ITVelkSMSettings*>(this);
    } else if (all && (iid == ::IID_ITVelkSMPipeline || iid == ::IID_ITVelkSMPipeline2)) {
      *object = static_cast<::ITVelkSMPipeline2*>(this);
    } else if (all && iid == ::IID_ITVelkSMTotalsStream) {
      *object = static_cast<::ITVelkSMTotalsStream*>(this);
    } else if (iid == IID_ISupportErrorInfo) {
      *object = static_cast<ISupportErrorInfo*>(this);
    } else {
      return E_NOINTERFACE;
    }
    // The pointer handed out carries its own reference, which the caller releases.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // Kept in a local because references_ is gone once the object has deleted itself.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // IDispatch, for ITVelkSM and ITVelkSMSettings together.
  ::HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  ::HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return types_.link.CopyTo(info);
  }
  ::HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    ::HRESULT status = types_.link->GetIDsOfNames(names, count, ids);
    // The settings are asked only when ITVelkSM does not know the name, so a name found in both
    // would resolve to ITVelkSM. Other failures are returned as they are.
    if (status == DISP_E_UNKNOWNNAME) status = types_.settings->GetIDsOfNames(names, count, ids);
    return status;
  }
  ::HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID, WORD flags,
                                     DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                     UINT* bad_argument) override {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    // The id alone picks the interface: 99 goes to ITVelkSM, 100 to ITVelkSMSettings. A member of
    // ITVelkSM numbered 100 or above would be looked up in the wrong type information. Each call
    // passes the base pointer that matches, because the type information calls through that
    // pointer's vtable.
    if (id >= kFirstSettingsDispid) {
      return types_.settings->Invoke(static_cast<::ITVelkSMSettings*>(this), id, flags, parameters,
                                     result, exception, bad_argument);
    }
    return types_.link->Invoke(static_cast<::ITVelkSM*>(this), id, flags, parameters, result,
                               exception, bad_argument);
  }

  // ISupportErrorInfo.
  ::HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
    return iid == ::IID_ITVelkSM ? S_OK : S_FALSE;
  }

  // ITVelkSM.
  VELK_SM_MEMBERS(VELK_COM)

  ::HRESULT STDMETHODCALLTYPE ReadLabelFormat(long label, SAFEARRAY** layout, VARIANT_BOOL flag,
                                              long* result) override {
    if (layout == nullptr || result == nullptr) return E_POINTER;
    return Guard([&] {
      LabelLayout read{};
      // A layout the caller passes in stays as it was when the read fails, as in the link.
      if (*layout != nullptr && !LayoutOfArray(*layout, &read).ok()) return kEInvalidArg;
      int32_t answer = 0;
      const HRESULT status = link_->ReadLabelFormat(label, &read, flag, &answer);
      *result = answer;
      // The new array is built before the old one is destroyed, so running out of memory here
      // leaves the caller's array in place. The swap does not depend on status: the values also
      // come back from a read that returned a failure.
      SAFEARRAY* filled = NewLayoutArray(read);
      if (filled == nullptr) return kEOutOfMemory;
      if (*layout != nullptr) SafeArrayDestroy(*layout);
      *layout = filled;
      return status;
    });
  }
  ::HRESULT STDMETHODCALLTYPE WriteLabelFormat(long label, SAFEARRAY* layout,
                                               long* result) override {
    if (result == nullptr) return E_POINTER;
    return Guard([&] {
      LabelLayout sent{};
      // A null array or one of the wrong shape ends here, before the link is called and with
      // *result untouched.
      if (!LayoutOfArray(layout, &sent).ok()) return kEInvalidArg;
      int32_t answer = 0;
      const HRESULT status = link_->WriteLabelFormat(label, sent, &answer);
      *result = answer;
      return status;
    });
  }

  ::HRESULT STDMETHODCALLTYPE get_PLUTotalValue(long i, long j, BSTR* value) override {
    if (value == nullptr) return E_POINTER;
    return Guard([&] {
      std::u16string text;
      const HRESULT status = link_->get_PLUTotalValue(i, j, &text);
      *value = Bstr(text).release();
      return status;
    });
  }

  // ITVelkSMSettings. The numbers are the link's own to check.
  ::HRESULT STDMETHODCALLTYPE get_Port(long* port) override { return Setting(port_, port); }
  ::HRESULT STDMETHODCALLTYPE put_Port(long port) override {
    return PutSetting(&velk::ITVelkSMSettings::set_Port, port, &port_);
  }
  ::HRESULT STDMETHODCALLTYPE get_TimeoutMs(long* milliseconds) override {
    return Setting(timeout_ms_, milliseconds);
  }
  ::HRESULT STDMETHODCALLTYPE put_TimeoutMs(long milliseconds) override {
    return PutSetting(&velk::ITVelkSMSettings::set_TimeoutMs, milliseconds, &timeout_ms_);
  }
  // Also ITVelkSMPipeline's: the window in effect, 1 when the link has no pipeline.
  ::HRESULT STDMETHODCALLTYPE get_Window(long* window) override {
    if (window == nullptr) return E_POINTER;
    return Guard([&] {
      velk::ITVelkSMPipeline2* pipeline = Pipeline();
      *window = pipeline != nullptr ? pipeline->Window() : 1;
      return kSOk;
    });
  }
  ::HRESULT STDMETHODCALLTYPE put_Window(long window) override {
    // The link inside takes 0 for a window that sizes itself; through COM the window is a number
    // of requests, and leaving it unset lets it size itself.
    if (!kWindowRange.Contains(window)) return E_INVALIDARG;
    // PutSetting wants a place to keep the accepted value, but get_Window asks the pipeline for
    // the window in effect, so this copy is dropped.
    long unused = 0;
    return PutSetting(&velk::ITVelkSMSettings::set_Window, window, &unused);
  }
  ::HRESULT STDMETHODCALLTYPE putref_Diagnostics(IVelkSMDiagnostics* sink) override {
    // The ComPtr takes a reference to the new sink and releases the previous one; null switches
    // the lines off.
    diagnostics_ = sink;
    return S_OK;
  }

  // ITVelkSMPipeline2, for what the link inside offers now.
  ::HRESULT STDMETHODCALLTYPE SendWritePLU(long number, long* result) override {
    return Send(&velk::ITVelkSMPipeline2::SendWritePLU, number, result);
  }
  ::HRESULT STDMETHODCALLTYPE CollectWrite(long* number, long* result) override {
    return Collect(&velk::ITVelkSMPipeline2::CollectWrite, number, result);
  }
  ::HRESULT STDMETHODCALLTYPE SendReadPLU(long number, long* result) override {
    return Send(&velk::ITVelkSMPipeline2::SendReadPLU, number, result);
  }
  ::HRESULT STDMETHODCALLTYPE SendReadText(long number, long* result) override {
    return Send(&velk::ITVelkSMPipeline2::SendReadText, number, result);
  }
  ::HRESULT STDMETHODCALLTYPE SendReadShopName(long number, long* result) override {
    return Send(&velk::ITVelkSMPipeline2::SendReadShopName, number, result);
  }
  ::HRESULT STDMETHODCALLTYPE SendWriteText(long number, long* result) override {
    return Send(&velk::ITVelkSMPipeline2::SendWriteText, number, result);
  }
  ::HRESULT STDMETHODCALLTYPE SendWriteShopName(long number, long* result) override {
    return Send(&velk::ITVelkSMPipeline2::SendWriteShopName, number, result);
  }
  ::HRESULT STDMETHODCALLTYPE CollectRead(long* number, long* result) override {
    return Collect(&velk::ITVelkSMPipeline2::CollectRead, number, result);
  }

  // ITVelkSMTotalsStream.
  ::HRESULT STDMETHODCALLTYPE get_Offered(VARIANT_BOOL* offered) override {
    if (offered == nullptr) return E_POINTER;
    return Guard([&] {
      *offered = ToOleBool(Stream() != nullptr);
      return kSOk;
    });
  }
  ::HRESULT STDMETHODCALLTYPE StreamTotals(VARIANT_BOOL on) override {
    return Guard([&] {
      velk::ITVelkSMTotalsStream* stream = Stream();
      return stream != nullptr ? stream->StreamTotals(on) : kEUnexpected;
    });
  }

 private:
  ~ComLink() {
    // Withdrawn before the link is released: another holder may keep the link alive, and it would
    // then call into a deleted object.
    if (settings_ != nullptr) settings_->set_Diagnostics(nullptr);
    link_->Release();
    InterlockedDecrement(&live_objects);
  }

  // ITVelkSMDiagnostics of the link inside: lines go to the caller's sink, the reason of a
  // failure to the thread's error information when the call returns.
  void Diagnostic(const std::string& line) override {
    if (diagnostics_ == nullptr) return;
    // The string is freed when this method returns, so a sink that wants to keep the line has to
    // copy it.
    Bstr text(Utf8ToUtf16(line));
    diagnostics_->Diagnostic(text.get());
  }
  // Only stored here; Guard publishes it if the call fails. A second reason within one call
  // replaces the first.
  void FailureReason(const std::string& why) override { reason_ = why; }

  // Runs a call of the link: no exception leaves the object (an exhausted memory comes back as
  // E_OUTOFMEMORY, any other exception as E_UNEXPECTED), and a failure that the link explained
  // leaves its reason as error information. Every call of the link goes through here.
  template <typename Call>
  ::HRESULT Guard(Call call) {
    // Without this, a failure the link did not explain would be reported with the reason of an
    // earlier call.
    reason_.clear();
    HRESULT status = kEUnexpected;
    try {
      status = call();
      // Inside the try block because building the error text allocates too: if that runs out of
      // memory, the caller gets E_OUTOFMEMORY in place of the link's status. A reason given during
      // a call that succeeds is not published.
      if (status < 0 && !reason_.empty()) SetErrorText(reason_);
    } catch (const std::bad_alloc&) {
      status = kEOutOfMemory;
    } catch (...) {
      // Whatever the link let through: the caller may be of another language and module.
      status = kEUnexpected;
    }
    return status;
  }

  // Best effort: when the error object cannot be created the method returns quietly, and the
  // caller still has the status code.
  void SetErrorText(const std::string& text) {
    ComPtr<ICreateErrorInfo> created;
    if (FAILED(CreateErrorInfo(&created))) return;
    Bstr description(Utf8ToUtf16(text));
    created->SetGUID(::IID_ITVelkSM);
    created->SetSource(const_cast<LPOLESTR>(L"VelkSM.TVelkSM"));
    created->SetDescription(description.get());
    ComPtr<IErrorInfo> info;
    // Slot 0 is the calling thread's error object. SetErrorInfo takes its own reference, so both
    // local pointers may go.
    if (SUCCEEDED(created.As(&info))) SetErrorInfo(0, info.Get());
  }

  ::HRESULT GetText(HRESULT (velk::ITVelkSM::*get)(std::u16string*), BSTR* value) {
    if (value == nullptr) return E_POINTER;
    return Guard([&] {
      // The text is handed out whatever the status, as an empty string if the link wrote nothing,
      // and the caller owns the BSTR. If an exception ends the call, *value is not written.
      std::u16string text;
      const HRESULT status = (link_->*get)(&text);
      *value = Bstr(text).release();
      return status;
    });
  }
  ::HRESULT PutText(HRESULT (velk::ITVelkSM::*set)(const std::u16string&), BSTR value) {
    // The address is the one text also kept here, because Connect needs the original host name
    // each time; the link receives it unresolved as well.
    if (set == &velk::ITVelkSM::set_IPAddress) address_ = velk::Utf16ToUtf8(Bstr::TextOf(value));
    return Guard([&] { return (link_->*set)(Bstr::TextOf(value)); });
  }
  ::HRESULT PutBool(HRESULT (velk::ITVelkSM::*set)(TOLEBOOL), VARIANT_BOOL value) {
    // Connecting takes a detour through Connect to resolve the host name; the other flags go
    // straight to the link.
    if (set == &velk::ITVelkSM::set_Connected) return Connect(value);
    return Guard([&] { return (link_->*set)(value); });
  }
  // A script gives the scale's host name, as VelkCons' command line does: it is resolved as the
  // loader resolves it, at each connection, and the link gets the dotted address.
  ::HRESULT Connect(VARIANT_BOOL connected) {
    return Guard([&] {
      // Disconnecting needs no address, and with none given the link is left to judge the
      // connection by what it holds.
      if (connected != VARIANT_FALSE && !address_.empty()) {
        std::string dotted;
        if (const velk::Status resolved = velk::ResolveIPv4(address_, &dotted); !resolved.ok()) {
          // Set directly, as the link would through FailureReason, so that Guard publishes why the
          // name did not resolve.
          reason_ = resolved.Message();
          return velk::kVelkEUnreachable;
        }
        // This replaces the link's address only; address_ keeps the name, so the next connection
        // resolves it afresh.
        link_->set_IPAddress(velk::Utf8ToUtf16(dotted));
      }
      return link_->set_Connected(connected);
    });
  }
  ::HRESULT GetLong(HRESULT (velk::ITVelkSM::*get)(int32_t*), long* value) {
    if (value == nullptr) return E_POINTER;
    return Guard([&] {
      // On Windows int32_t is an int, a type distinct from long even at the same size, so the link
      // cannot write through the caller's pointer directly.
      int32_t number = 0;
      const HRESULT status = (link_->*get)(&number);
      *value = number;
      return status;
    });
  }
  ::HRESULT PutLong(HRESULT (velk::ITVelkSM::*set)(int32_t), long value) {
    return Guard([&] { return (link_->*set)(value); });
  }
  ::HRESULT Numbered(HRESULT (velk::ITVelkSM::*op)(int32_t, int32_t*), long number, long* result) {
    if (result == nullptr) return E_POINTER;
    return Guard([&] {
      // Zero is what the caller reads if the link returns without setting an answer; *result is
      // written even when status is a failure.
      int32_t answer = 0;
      const HRESULT status = (link_->*op)(number, &answer);
      *result = answer;
      return status;
    });
  }
  ::HRESULT Read(HRESULT (velk::ITVelkSM::*op)(int32_t, TOLEBOOL, int32_t*), long number,
                 VARIANT_BOOL flag, long* result) {
    if (result == nullptr) return E_POINTER;
    return Guard([&] {
      int32_t answer = 0;
      const HRESULT status = (link_->*op)(number, flag, &answer);
      *result = answer;
      return status;
    });
  }
  ::HRESULT Setting(long value, long* out) {
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
  }
  ::HRESULT PutSetting(HRESULT (velk::ITVelkSMSettings::*set)(int32_t), long value, long* kept) {
    if (settings_ == nullptr) return E_NOTIMPL;
    return Guard([&] {
      const HRESULT status = (settings_->*set)(value);
      // A refused value leaves the old one, so get_Port and get_TimeoutMs go on reporting the last
      // value the link accepted.
      if (status >= 0) *kept = value;
      return status;
    });
  }
  // What the link inside offers now; it may change with its settings and connection.
  velk::ITVelkSMPipeline2* Pipeline() {
    void* pipeline = nullptr;
    if (link_->QueryInterface(IID_ITVelkSMPipeline2, &pipeline) < 0) return nullptr;
    return static_cast<velk::ITVelkSMPipeline2*>(pipeline);
  }
  velk::ITVelkSMTotalsStream* Stream() {
    void* stream = nullptr;
    if (link_->QueryInterface(IID_ITVelkSMTotalsStream, &stream) < 0) return nullptr;
    return static_cast<velk::ITVelkSMTotalsStream*>(stream);
  }
  ::HRESULT Send(HRESULT (velk::ITVelkSMPipeline2::*send)(int32_t, int32_t*), long number,
                 long* result) {
    if (result == nullptr) return E_POINTER;
    return Guard([&] {
      velk::ITVelkSMPipeline2* pipeline = Pipeline();
      // The methods exist on the COM object whatever the link offers, so a link without a pipeline
      // is reported by status, with *result unwritten.
      if (pipeline == nullptr) return kEUnexpected;
      int32_t answer = 0;
      const HRESULT status = (pipeline->*send)(number, &answer);
      *result = answer;
      return status;
    });
  }
  ::HRESULT Collect(HRESULT (velk::ITVelkSMPipeline2::*collect)(int32_t*, int32_t*), long* number,
                    long* result) {
    // Both pointers are checked first, so with either one null the pipeline is not called at all.
    if (number == nullptr || result == nullptr) return E_POINTER;
    return Guard([&] {
      velk::ITVelkSMPipeline2* pipeline = Pipeline();
      if (pipeline == nullptr) return kEUnexpected;
      int32_t record = 0;
      int32_t answer = 0;
      const HRESULT status = (pipeline->*collect)(&record, &answer);
      *number = record;
      *result = answer;
      return status;
    });
  }

  velk::ITVelkSM* link_;
  // Another face of the object behind link_, not to be used after link_ is released; null if the
  // link has no settings.
  velk::ITVelkSMSettings* settings_ = nullptr;
  LinkTypeInfo types_;
  ComInterfaces interfaces_;
  ComPtr<IVelkSMDiagnostics> diagnostics_;
  std::string reason_;
  std::string address_;  // as the caller gave it: a host name or a dotted address
  // Copies that the getters answer from without asking the link; they start at the defaults and
  // change only through PutSetting.
  long port_ = kDefaultPort;
  long timeout_ms_ = kDefaultTimeoutMs;
  // Starts at 1 for the creator, which CreateComLink gives back.
  ULONG references_ = 1;
};

}  // namespace

::HRESULT CreateComLink(velk::ITVelkSM* link, const LinkTypeInfo& types, ComInterfaces interfaces,
                        REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  ComLink* created = nullptr;
  try {
    created = new ComLink(link, types, interfaces);
  } catch (const std::bad_alloc&) {
    // The reference was handed over with the call, and no destructor runs for an object that was
    // never completed, so it is released here.
    link->Release();
    return E_OUTOFMEMORY;
  } catch (...) {
    link->Release();
    return E_UNEXPECTED;
  }
  const ::HRESULT status = created->QueryInterface(iid, object);
  // Drops the creator's reference. After a successful query the caller's is left; after a failed
  // one this deletes the object and releases the link with it.
  created->Release();
  return status;
}

// Exchanging 0 for 0 changes nothing and returns the current count as an atomic read.
long LiveComObjects() { return InterlockedCompareExchange(&live_objects, 0, 0); }

}  // namespace velk
