// Components of another make that break the interface: every answer they give through IDispatch
// is judged before the loader takes it, and an object of another class behind the identifier is
// refused before the first call.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "component/com_link_adapter_windows.h"
#include "component/com_values_windows.h"
#include "component/link_component.h"
#include "platform/wide_text.h"
#include "scalelink/records.h"
#include "scalelink/result_codes.h"
#include "scalelink/velksm_settings.h"

namespace velk {
namespace {

// How the hostile component answers a call of `name`: fills `result` or `exception`, and
// returns Invoke's status. `arguments` are in the interface's order.
using Answer = std::function<::HRESULT(const std::wstring& name, VARIANT* arguments,
                                       VARIANT* result, EXCEPINFO* exception)>;

// An IDispatch that knows the names `names` (every one when empty is given as {L"*"}) and
// answers each call as `answer` says. It offers ITVelkSM too, falsely, when `lies` is set.
class HostileDispatch final : public IDispatch {
 public:
  // The object starts with one reference, which belongs to whoever created it. An empty `answer`
  // is allowed where no call is expected: calling an empty std::function throws.
  HostileDispatch(std::vector<std::wstring> names, Answer answer, bool lies = false)
      : names_(std::move(names)), answer_(std::move(answer)), lies_(lies) {}

  ::HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // With `lies_` set, the pointer handed out for ITVelkSM is still the IDispatch one, so only
    // IDispatch's methods stand behind it.
    if (iid != IID_IUnknown && iid != IID_IDispatch && !(lies_ && iid == ::IID_ITVelkSM)) {
      return E_NOINTERFACE;
    }
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the members are gone after `delete this`.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  ::HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  ::HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    *info = nullptr;
    return E_NOTIMPL;
  }
  ::HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID,
                                            DISPID* ids) override {
    // Only the first name is looked up, which is enough for NewDispatchLink: it asks for one name
    // per call.
    const std::wstring name = names[0];
    for (size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == name || names_[i] == L"*") {
        seen_.push_back(name);
        // The identifier is the name's position in `seen_` counted from 1: the first name accepted
        // gets 1, the second 2. None gets 0, which is DISPID_VALUE and has its own branch in
        // Invoke.
        ids[0] = static_cast<DISPID>(seen_.size());
        return S_OK;
      }
    }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  ::HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters,
                                     VARIANT* result, EXCEPINFO* exception, UINT*) override {
    if (id == DISPID_VALUE) {
      // An object whose value is the object itself.
      V_VT(result) = VT_DISPATCH;
      // The VARIANT owns a reference to the object it holds and gives it back through
      // VariantClear, hence the AddRef that follows.
      V_DISPATCH(result) = this;
      AddRef();
      return S_OK;
    }
    // IDispatch passes arguments last first, so ReadLabelFormat's label, layout, flag arrive as
    // flag, layout, label and are turned round here. The copy is shallow: a by-reference argument
    // still points at the caller's variable, which lets an answer replace the caller's array.
    std::vector<VARIANT> arguments(parameters->rgvarg, parameters->rgvarg + parameters->cArgs);
    std::reverse(arguments.begin(), arguments.end());
    // Property puts and actions pass no result. Where there is one, it starts as VT_EMPTY, so an
    // answer that fills in nothing has returned no value.
    if (result != nullptr) VariantInit(result);
    return answer_(seen_[id - 1], arguments.data(), result, exception);
  }

 private:
  // Private, so that the object can only be destroyed through Release.
  ~HostileDispatch() = default;

  std::vector<std::wstring> names_;
  Answer answer_;
  bool lies_;
  // The names given identifiers, in the order they were asked for; entry `id - 1` is the name of
  // identifier `id`. Entries must not be removed or reordered while a link holds identifiers.
  std::vector<std::wstring> seen_;
  ULONG references_ = 1;
};

// Collects the reasons the link reports, oldest first, so that a test can compare the text as well
// as the status.
struct KeptReasons : ITVelkSMDiagnostics {
  void Diagnostic(const std::string&) override {}
  void FailureReason(const std::string& why) override { reasons.push_back(why); }
  std::vector<std::string> reasons;
};

// Holds the one link a test has at a time, and the sink it reports to. `Over` overwrites `link_`
// without releasing it, so a test that calls it in a loop releases the link and sets it to null at
// the end of each round; the null also keeps TearDown from releasing it twice.
class HostileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  }
  void TearDown() override {
    // The link goes before CoUninitialize, as it still holds a reference to the component.
    if (link_ != nullptr) link_->Release();
    CoUninitialize();
  }

  // The loader's link over a component that knows every name and answers as `answer` says.
  ITVelkSM& Over(Answer answer) {
    // NewDispatchLink takes over the reference that `new` gave, on failure too, so the component
    // is not released here.
    const Status made = NewDispatchLink(new HostileDispatch({L"*"}, std::move(answer)), &link_);
    EXPECT_NE(link_, nullptr) << made.Message();
    void* settings = nullptr;
    // The link's QueryInterface adds no reference, so `settings` must not be released.
    EXPECT_EQ(link_->QueryInterface(IID_ITVelkSMSettings, &settings), kSOk);
    // The link keeps only the pointer to the sink. The fixture owns the sink and releases the link
    // in TearDown, before its members are destroyed.
    static_cast<ITVelkSMSettings*>(settings)->set_Diagnostics(&diagnostics_);
    return *link_;
  }
  std::string LastReason() const {
    return diagnostics_.reasons.empty() ? "" : diagnostics_.reasons.back();
  }

  ITVelkSM* link_ = nullptr;
  KeptReasons diagnostics_;
};

VARIANT LongValue(int32_t number) {
  VARIANT value;
  V_VT(&value) = VT_I4;
  V_I4(&value) = number;
  return value;
}

VARIANT TextValue(const std::wstring& text) {
  VARIANT value;
  V_VT(&value) = VT_BSTR;
  // The text is allocated here and freed by whoever clears the VARIANT, which is the link once it
  // has judged the answer.
  V_BSTR(&value) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return value;
}

// Refused writes that come back as exceptions with a code that is no failure status.
TEST_F(HostileTest, AnExceptionIsAFailureWhateverItsCode) {
  for (const SCODE code : {static_cast<SCODE>(5), static_cast<SCODE>(0)}) {
    ITVelkSM& link = Over([code](const std::wstring&, VARIANT*, VARIANT*, EXCEPINFO* exception) {
      exception->scode = code;
      // The link frees the description after copying it into the reason.
      exception->bstrDescription = SysAllocString(L"refused by the driver");
      return DISP_E_EXCEPTION;
    });
    int32_t result = 0;
    // FAILED is false for both 5 and 0, so the link's Invoke puts E_FAIL in their place. Passing
    // the code on as it is would make the refused write look like a success.
    EXPECT_LT(link.WritePLU(7, &result), 0) << code;
    EXPECT_LT(result, 0);
    EXPECT_EQ(LastReason(), "refused by the driver");
    link_->Release();
    link_ = nullptr;
  }
}

// Each malformed layout fails the read and leaves the caller's layout as it was.
TEST_F(HostileTest, AMalformedLayoutIsRefusedAndNothingIsWritten) {
  struct Case {
    const char* name;
    std::function<SAFEARRAY*()> make;
    std::string fault;
  };
  const Case cases[] = {
      {"5 longs", [] { return SafeArrayCreateVector(VT_I4, 0, 5); }, "an array of 5 longs"},
      {"788 texts", [] { return SafeArrayCreateVector(VT_BSTR, 0, kLabelLayoutSize); },
       "an array of VARIANT type 8, not of longs"},
      {"no array", [] { return static_cast<SAFEARRAY*>(nullptr); }, "no array"},
      {"788 x 2",
       [] {
         // The element type and the first bound are right, so only the number of dimensions can
         // give this array away.
         SAFEARRAYBOUND bounds[2] = {{kLabelLayoutSize, 0}, {2, 0}};
         return SafeArrayCreate(VT_I4, 2, bounds);
       },
       "an array of 2 dimensions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ITVelkSM& link =
        Over([&c](const std::wstring& name, VARIANT* arguments, VARIANT* result, EXCEPINFO*) {
          if (name != L"ReadLabelFormat") return S_OK;
          SAFEARRAY** layout = V_ARRAYREF(&arguments[1]);
          // The callee replaces the array behind the reference: it destroys the one it was given
          // and leaves its own, which the link destroys afterwards. In the "no array" case a null
          // is left, and the link skips the destroying.
          SafeArrayDestroy(*layout);
          *layout = c.make();
          *result = LongValue(0);
          // The call reports success and result 0, so the refusal can come only from judging the
          // array.
          return S_OK;
        });
    LabelLayout layout;
    // A marker value: the arrays made above start zeroed, so a layout copied even in part would
    // show at the first or last element.
    layout.fill(7);
    int32_t result = 0;
    EXPECT_EQ(link.ReadLabelFormat(1, &layout, kOleFalse, &result), kVelkEProtocol);
    EXPECT_EQ(result, kResultProtocolError);
    EXPECT_EQ(layout[0], 7);
    EXPECT_EQ(layout[kLabelLayoutSize - 1], 7);
    EXPECT_EQ(LastReason(), "the component's ReadLabelFormat gave back " + c.fault +
                                " for a layout of 788 longs");
    link_->Release();
    link_ = nullptr;
  }
}

// What is no plain value of the type asked for: refused with the reason, never read as 0 or
// as an empty text, and an object never asked for its value.
TEST_F(HostileTest, AnAnswerThatIsNoValueOfItsTypeIsRefused) {
  struct Case {
    const char* name;
    std::function<void(VARIANT*)> fill;
    std::string reason_end;
  };
  const Case cases[] = {
      {"nothing", [](VARIANT*) {}, "returned no value"},
      {"null", [](VARIANT* result) { V_VT(result) = VT_NULL; }, "returned no value"},
      {"an object whose value is itself",
       [](VARIANT* result) {
         V_VT(result) = VT_DISPATCH;
         // The VARIANT takes over the new object's only reference. The object has no answer and
         // needs none, because the link refuses VT_DISPATCH by its type before any conversion
         // could ask for the value.
         V_DISPATCH(result) = new HostileDispatch({}, nullptr);
       },
       "returned no plain value (VARIANT type 9)"},
      {"a text for a number", [](VARIANT* result) { *result = TextValue(L"abc"); },
       "returned a value of another type: " + ComStatusText(DISP_E_TYPEMISMATCH)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ITVelkSM& link = Over([&c](const std::wstring&, VARIANT*, VARIANT* result, EXCEPINFO*) {
      c.fill(result);
      return S_OK;
    });
    // Starting from 99 shows that the link itself wrote the result.
    int32_t result = 99;
    EXPECT_EQ(link.ReadPLU(7, kOleFalse, &result), kVelkEProtocol);
    EXPECT_EQ(result, kResultProtocolError) << "not 'not connected'";
    EXPECT_EQ(LastReason(), "the component's ReadPLU " + c.reason_end);
    int32_t department = 99;
    // The same answers through a property: GetLong sets the value to 0 before the call and leaves
    // it there on failure, whereas a method's result becomes the link result for the status.
    EXPECT_EQ(link.get_MGDepart(&department), kVelkEProtocol);
    EXPECT_EQ(department, 0);
    link_->Release();
    link_ = nullptr;
  }
}

TEST_F(HostileTest, TextsAreTakenUpToTheBoundOfTheWire) {
  // The bound itself, one code unit more, and 8388608 code units. The last two must be refused
  // alike, with the length named in the reason.
  for (const size_t length : {kMaxFieldText, kMaxFieldText + 1, size_t{8} << 20}) {
    ITVelkSM& link = Over([length](const std::wstring&, VARIANT*, VARIANT* result, EXCEPINFO*) {
      *result = TextValue(std::wstring(length, L'x'));
      return S_OK;
    });
    std::u16string name;
    if (length <= kMaxFieldText) {
      EXPECT_EQ(link.get_PLUName(&name), kSOk);
      EXPECT_EQ(name.size(), length);
    } else {
      EXPECT_EQ(link.get_PLUName(&name), kVelkEProtocol);
      EXPECT_EQ(name, u"");
      EXPECT_EQ(LastReason(), "the component's PLUName returned a text of " +
                                  std::to_string(length) + " code units; at most 1024 are taken");
    }
    link_->Release();
    link_ = nullptr;
  }
}

// A name the component gave an identifier for, then does not know when called.
TEST_F(HostileTest, IDispatchsOwnFailuresAreNamedInTheSystemsWords) {
  ITVelkSM& link = Over(
      [](const std::wstring&, VARIANT*, VARIANT*, EXCEPINFO*) { return DISP_E_MEMBERNOTFOUND; });
  int32_t result = 0;
  // Only DISP_E_EXCEPTION is unpacked; other failures reach the caller unchanged. The result
  // follows from the status belonging to FACILITY_DISPATCH, which LinkResultOf turns into a
  // protocol error.
  EXPECT_EQ(link.ReadPLU(7, kOleFalse, &result), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(result, kResultProtocolError);
  EXPECT_EQ(LastReason(), "ReadPLU failed: " + ComStatusText(DISP_E_MEMBERNOTFOUND));
}

// {5E1C0A12-7D2B-4C3E-9A41-0B6F5211C0F1}: the identifier of a class of another make.
constexpr ::CLSID kOtherClass = {
    0x5e1c0a12, 0x7d2b, 0x4c3e, {0x9a, 0x41, 0x0b, 0x6f, 0x52, 0x11, 0xc0, 0xf1}};

// Hands out objects of another class that answer yes to ITVelkSM.
class OtherClassFactory final : public IClassFactory {
 public:
  ::HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  // The factory lives on the test's stack, so the counts are constants and no Release deletes it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  ::HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID iid, void** object) override {
    // Neither name is one the link needs, and the empty answer would throw if a member were
    // called.
    auto* other = new HostileDispatch({L"Add", L"Item"}, nullptr, /*lies=*/true);
    const ::HRESULT status = other->QueryInterface(iid, object);
    // Drops the creator's reference: after a successful query the caller holds the only one, and
    // after a failed query the object is deleted here.
    other->Release();
    return status;
  }
  ::HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

TEST_F(HostileTest, AnObjectOfAnotherClassBehindTheIdentifierIsRefusedBeforeTheFirstCall) {
  OtherClassFactory factory;
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kOtherClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                  &cookie),
            S_OK);
  // The text form of kOtherClass; the two must stay equal for the factory registered above to be
  // found.
  const std::string name = "{5E1C0A12-7D2B-4C3E-9A41-0B6F5211C0F1}";
  ITVelkSM* link = nullptr;
  std::string which;
  const Status created = CreateComponent(name, &link, &which);
  EXPECT_FALSE(created.ok());
  const std::string error = created.Message();
  EXPECT_EQ(link, nullptr);
  // The lookup stops at the first required name the object lacks, so the message names one member
  // only.
  EXPECT_EQ(error, "the scale-link component " + name +
                       " lacks IPAddress: " + ComStatusText(DISP_E_UNKNOWNNAME));
  // Revoked before `factory` goes out of scope, since COM holds a pointer to it until then.
  CoRevokeClassObject(cookie);
}

}  // namespace
}  // namespace velk
