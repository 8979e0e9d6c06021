// The loader's interface over a component's IDispatch, by names (com_link_adapter_windows.h).
#include <wrl/client.h>

#include <array>
#include <initializer_list>
#include <iterator>
#include <new>
#include <string>

#include "component/com_link_adapter_windows.h"
#include "component/com_values_windows.h"
#include "platform/code_page.h"
#include "scalelink/records.h"
#include "scalelink/result_codes.h"
#include "scalelink/velksm_methods.h"
#include "scalelink/velksm_settings.h"

namespace velk {
namespace {

using Microsoft::WRL::ComPtr;

// The names the adapter calls: the members of velksm_methods.h, which the sections need, then
// the settings, which a component may lack.
#define VELK_DISPATCH_NAME(kind, name, id) k##name,
enum Name {
  VELK_SM_MEMBERS(VELK_DISPATCH_NAME) kOptionalNames,
  kPort = kOptionalNames,
  kTimeoutMs,
  kWindow,
  kNameCount,
};
#undef VELK_DISPATCH_NAME

constexpr std::array<const char*, kNameCount - kOptionalNames> kSettingNames = {"Port", "TimeoutMs",
                                                                                "Window"};

const char* NameText(int name) {
  return name < kOptionalNames ? kLinkMembers[name].name : kSettingNames[name - kOptionalNames];
}

// The members of velksm_methods.h by their names: set_X and get_X as the property's put and get.
#define VELK_DISPATCH(kind, name, id) VELK_DISPATCH_##kind(name)
#define VELK_DISPATCH_TextOut(name) \
  HRESULT get_##name(std::u16string* value) override { return GetText(k##name, value); }
#define VELK_DISPATCH_TextIn(name) \
  HRESULT set_##name(const std::u16string& value) override { return PutText(k##name, value); }
#define VELK_DISPATCH_LongIn(name) \
  HRESULT set_##name(int32_t value) override { return Put(k##name, Long(value)); }
#define VELK_DISPATCH_BoolIn(name) \
  HRESULT set_##name(TOLEBOOL value) override { return Put(k##name, Bool(value)); }
#define VELK_DISPATCH_Text(name) VELK_DISPATCH_TextOut(name) VELK_DISPATCH_TextIn(name)
#define VELK_DISPATCH_Long(name)                                                  \
  HRESULT get_##name(int32_t* value) override { return GetLong(k##name, value); } \
  VELK_DISPATCH_LongIn(name)
#define VELK_DISPATCH_Bool(name)                                                   \
  HRESULT get_##name(TOLEBOOL* value) override { return GetBool(k##name, value); } \
  VELK_DISPATCH_BoolIn(name)
#define VELK_DISPATCH_Action(name) \
  HRESULT name() override { return Invoke(k##name, DISPATCH_METHOD, {}, nullptr); }
#define VELK_DISPATCH_Numbered(name)                       \
  HRESULT name(int32_t number, int32_t* result) override { \
    return Method(k##name, {Long(number)}, result);        \
  }
#define VELK_DISPATCH_Read(name)                                          \
  HRESULT name(int32_t number, TOLEBOOL flag, int32_t* result) override { \
    return Method(k##name, {Long(number), Bool(flag)}, result);           \
  }
#define VELK_DISPATCH_ReadLayout(name)
#define VELK_DISPATCH_WriteLayout(name)
#define VELK_DISPATCH_TextOutAt(name)

// The link result that a failed call's status stands for, the result argument being lost on
// the way back through IDispatch.
int32_t LinkResultOf(::HRESULT status) {
  switch (status) {
    case kVelkETimeout:
      return kResultTimeout;
    case kVelkEConnectionLost:
      return kResultConnectionLost;
    case kVelkEProtocol:
      return kResultProtocolError;
    case kEInvalidArg:
      return kResultFieldTooLong;
    default:
      // IDispatch's own failures: the component's answer did not fit the interface.
      return HRESULT_FACILITY(status) == FACILITY_DISPATCH ? kResultProtocolError
                                                           : kResultLinkFailure;
  }
}

// A VARIANT owned by its holder.
struct Variant {
  // Starts as VT_EMPTY, so that clearing is valid even when the call never wrote a result. The
  // destructor frees whatever the component returned, such as a BSTR.
  Variant() { VariantInit(&value); }
  ~Variant() { VariantClear(&value); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  VARIANT value;
};

// Holds no resource, so the VARIANT can be copied into an argument list and dropped without
// VariantClear. The same goes for Bool.
VARIANT Long(int32_t number) {
  VARIANT value;
  V_VT(&value) = VT_I4;
  V_I4(&value) = number;
  return value;
}

VARIANT Bool(TOLEBOOL flag) {
  VARIANT value;
  V_VT(&value) = VT_BOOL;
  V_BOOL(&value) = flag;
  return value;
}

// A text argument; the Bstr keeps it.
VARIANT Text(const Bstr& text) {
  // The VARIANT only borrows the pointer: it must not be cleared, and the Bstr has to outlive the
  // call that uses it.
  VARIANT value;
  V_VT(&value) = VT_BSTR;
  V_BSTR(&value) = text.get();
  return value;
}

// A VARIANT type whose value VariantChangeType turns into a number or a text without calling
// the component again: no object, array or reference.
bool IsPlainValue(VARTYPE type) {
  switch (type) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_INT:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_DECIMAL:
    case VT_BOOL:
    case VT_BSTR:
      return true;
    default:
      return false;
  }
}

class DispatchLink final : public ITVelkSM, public ITVelkSMSettings {
 public:
  DispatchLink(IDispatch* dispatch, const std::array<DISPID, kNameCount>& ids) : ids_(ids) {
    // Takes the reference over (this ComPtr's Attach would add one).
    *dispatch_.GetAddressOf() = dispatch;
  }
  DispatchLink(const DispatchLink&) = delete;
  DispatchLink& operator=(const DispatchLink&) = delete;

  VELK_SM_MEMBERS(VELK_DISPATCH)

  HRESULT ReadLabelFormat(int32_t label, LabelLayout* layout, TOLEBOOL flag,
                          int32_t* result) override {
    if (layout == nullptr || result == nullptr) return kEPointer;
    SAFEARRAY* array = NewLayoutArray(*layout);
    if (array == nullptr) return kEOutOfMemory;
    VARIANT by_reference;
    V_VT(&by_reference) = VT_BYREF | VT_ARRAY | VT_I4;
    V_ARRAYREF(&by_reference) = &array;
    const HRESULT status =
        Method(kReadLabelFormat, {Long(label), by_reference, Bool(flag)}, result);
    // A layout that does not come back whole fails the read and leaves the caller's as it was.
    const Status taken = status < 0 ? Status() : LayoutOfArray(array, layout);
    if (array != nullptr) SafeArrayDestroy(array);
    if (taken.ok()) return status;
    *result = kResultProtocolError;
    return Refuse(kReadLabelFormat, "gave back " + taken.Message());
  }
  HRESULT WriteLabelFormat(int32_t label, const LabelLayout& layout, int32_t* result) override {
    if (result == nullptr) return kEPointer;
    SAFEARRAY* array = NewLayoutArray(layout);
    if (array == nullptr) return kEOutOfMemory;
    VARIANT value;
    V_VT(&value) = VT_ARRAY | VT_I4;
    V_ARRAY(&value) = array;
    const HRESULT status = Method(kWriteLabelFormat, {Long(label), value}, result);
    SafeArrayDestroy(array);
    return status;
  }

  HRESULT get_PLUTotalValue(int32_t i, int32_t j, std::u16string* value) override {
    if (value == nullptr) return kEPointer;
    value->clear();
    Variant result;
    const HRESULT status = Get(kPLUTotalValue, {Long(i), Long(j)}, VT_BSTR, &result);
    if (status < 0) return status;
    *value = Bstr::TextOf(V_BSTR(&result.value));
    // A positive status does not cross IDispatch: "more may follow" is the answer that loses
    // no PLU (com_link_adapter_windows.h).
    return 1;
  }

  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override {
    // The count is copied because no member may be read once the object has deleted itself.
    const uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT QueryInterface(const GUID& iid, void** object) override {
    if (object == nullptr) return kEPointer;
    *object = nullptr;
    if (!(iid == IID_ITVelkSMSettings)) return kENoInterface;
    *object = static_cast<ITVelkSMSettings*>(this);
    return kSOk;
  }

  // The settings a component takes: those it has names for.
  HRESULT set_Port(int32_t port) override { return PutSetting(kPort, port); }
  // Reaches the component only if it has a name for the setting; otherwise PutSetting answers
  // kENotImpl.
  HRESULT set_TimeoutMs(int32_t milliseconds) override {
    return PutSetting(kTimeoutMs, milliseconds);
  }
  HRESULT set_Window(int32_t window) override { return PutSetting(kWindow, window); }
  // Stays on this side and is never sent to the component. The pointer is kept without a
  // reference, so the sink must outlive its use here or be replaced by null, which turns the
  // reporting off.
  HRESULT set_Diagnostics(ITVelkSMDiagnostics* sink) override {
    diagnostics_ = sink;
    return kSOk;
  }

 private:
  // Private, so that the object can be neither placed on the stack nor deleted from outside;
  // Release is the way it ends.
  ~DispatchLink() override = default;

  // Calls the name's member with `arguments` (in the interface's order) and gives back the
  // status as the component returned it: a failure arrives as DISP_E_EXCEPTION with its status
  // in the exception, which also carries the component's reason.
  HRESULT Invoke(Name name, WORD flags, std::initializer_list<VARIANT> arguments, VARIANT* result) {
    std::array<VARIANT, 4> reversed;
    UINT count = 0;
    for (auto it = std::rbegin(arguments); it != std::rend(arguments); ++it)
      reversed[count++] = *it;
    DISPID put_id = DISPID_PROPERTYPUT;
    DISPPARAMS parameters{reversed.data(), nullptr, count, 0};
    if (flags == DISPATCH_PROPERTYPUT) {
      parameters.rgdispidNamedArgs = &put_id;
      parameters.cNamedArgs = 1;
    }
    EXCEPINFO exception{};
    UINT bad_argument = 0;
    ::HRESULT status = dispatch_->Invoke(ids_[name], IID_NULL, LOCALE_USER_DEFAULT, flags,
                                         &parameters, result, &exception, &bad_argument);
    if (status == DISP_E_EXCEPTION) {
      if (exception.pfnDeferredFillIn != nullptr) exception.pfnDeferredFillIn(&exception);
      // An exception is a failure whatever code it carries: a code that is no failure status
      // (0, or positive) stands for E_FAIL.
      status = FAILED(exception.scode) ? exception.scode : E_FAIL;
      std::u16string why = Bstr::TextOf(exception.bstrDescription);
      if (why.size() > kMaxFieldText) why.resize(kMaxFieldText);
      Reason(why.empty() ? Failed(name, status) : Utf16ToUtf8(why));
      SysFreeString(exception.bstrSource);
      SysFreeString(exception.bstrDescription);
      SysFreeString(exception.bstrHelpFile);
    } else if (FAILED(status)) {
      // IDispatch's own failure ("Type mismatch.", "Member not found."), in the system's words.
      Reason(Failed(name, status));
    }
    return FAILED(status) ? status : kSOk;
  }
  static std::string Failed(Name name, ::HRESULT status) {
    return std::string(NameText(name)) + " failed: " + ComStatusText(status);
  }
  void Reason(const std::string& why) {
    if (diagnostics_ != nullptr) diagnostics_->FailureReason(why);
  }
  // An answer of the component that breaks the interface: refused, with the reason.
  HRESULT Refuse(Name name, const std::string& what) {
    Reason("the component's " + std::string(NameText(name)) + " " + what);
    return kVelkEProtocol;
  }
  // A property's value, or a method's result, as `type`. Only a plain value is taken: no value
  // at all is no result 0, and an object is not asked for its value (which may be itself).
  HRESULT Get(Name name, std::initializer_list<VARIANT> arguments, VARTYPE type, Variant* result) {
    const HRESULT status =
        Invoke(name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, arguments, &result->value);
    if (status < 0) return status;
    const VARTYPE got = V_VT(&result->value);
    if (got == VT_EMPTY || got == VT_NULL) return Refuse(name, "returned no value");
    if (!IsPlainValue(got)) {
      return Refuse(name, "returned no plain value (VARIANT type " + std::to_string(got) + ")");
    }
    const ::HRESULT changed = VariantChangeType(&result->value, &result->value, 0, type);
    if (FAILED(changed))
      return Refuse(name, "returned a value of another type: " + ComStatusText(changed));
    if (type == VT_BSTR && SysStringLen(V_BSTR(&result->value)) > kMaxFieldText) {
      return Refuse(name, "returned " + TextTooLong(SysStringLen(V_BSTR(&result->value))));
    }
    return kSOk;
  }
  HRESULT Put(Name name, VARIANT value) {
    return Invoke(name, DISPATCH_PROPERTYPUT, {value}, nullptr);
  }
  HRESULT PutText(Name name, const std::u16string& value) {
    Bstr text(value);
    return Put(name, Text(text));
  }
  HRESULT PutSetting(Name name, int32_t value) {
    if (ids_[name] == DISPID_UNKNOWN) return kENotImpl;
    return Put(name, Long(value));
  }
  HRESULT GetText(Name name, std::u16string* value) {
    if (value == nullptr) return kEPointer;
    value->clear();
    Variant result;
    const HRESULT status = Get(name, {}, VT_BSTR, &result);
    if (status >= 0) *value = Bstr::TextOf(V_BSTR(&result.value));
    return status;
  }
  HRESULT GetBool(Name name, TOLEBOOL* value) {
    if (value == nullptr) return kEPointer;
    *value = kOleFalse;
    Variant result;
    const HRESULT status = Get(name, {}, VT_BOOL, &result);
    if (status >= 0) *value = V_BOOL(&result.value);
    return status;
  }
  HRESULT GetLong(Name name, int32_t* value) {
    if (value == nullptr) return kEPointer;
    *value = 0;
    Variant result;
    const HRESULT status = Get(name, {}, VT_I4, &result);
    if (status >= 0) *value = V_I4(&result.value);
    return status;
  }
  // A method with a result: the result the component gave, or after a failure the link result
  // its status stands for.
  HRESULT Method(Name name, std::initializer_list<VARIANT> arguments, int32_t* result) {
    if (result == nullptr) return kEPointer;
    Variant answer;
    const HRESULT status = Get(name, arguments, VT_I4, &answer);
    *result = status >= 0 ? V_I4(&answer.value) : LinkResultOf(status);
    return status;
  }

  ComPtr<IDispatch> dispatch_;
  // The DISPIDs found once by NewDispatchLink, indexed by Name, so that a call needs no further
  // lookup.
  std::array<DISPID, kNameCount> ids_;
  ITVelkSMDiagnostics* diagnostics_ = nullptr;
  // The first reference belongs to whoever receives the new link and is given up with Release.
  uint32_t references_ = 1;
};

}  // namespace

Status NewDispatchLink(IDispatch* dispatch, ITVelkSM** link) {
  *link = nullptr;
  std::array<DISPID, kNameCount> ids;
  for (int name = 0; name < kNameCount; ++name) {
    const std::string ascii = NameText(name);
    std::wstring wide(ascii.begin(), ascii.end());
    LPOLESTR text = wide.data();
    const ::HRESULT found =
        dispatch->GetIDsOfNames(IID_NULL, &text, 1, LOCALE_USER_DEFAULT, &ids[name]);
    if (FAILED(found)) {
      ids[name] = DISPID_UNKNOWN;
      if (name < kOptionalNames) {
        dispatch->Release();
        return Status::Error("lacks " + ascii + ": " + ComStatusText(found));
      }
    }
  }
  *link = new DispatchLink(dispatch, ids);
  return Status();
}

}  // namespace velk
