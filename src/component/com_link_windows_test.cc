// The adapters both ways, over the COM object that VelkSM.dll serves: once through its vtable
// interface, once through IDispatch by names. In process over the fake scale for what crosses
// (texts, the layout, statuses, results, reference counts); VelkSM.dll itself loaded by path for
// its creation, its settings, its error information, its unloading and its registration.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "component/com_link_adapter_windows.h"
#include "component/com_tvelksm_windows.h"
#include "component/com_values_windows.h"
#include "component/link_component.h"
#include "platform/code_page.h"
#include "platform/shared_library.h"
#include "platform/socket.h"
#include "platform/wide_text.h"
#include "scalelink/factory.h"
#include "scalelink/records.h"
#include "scalelink/result_codes.h"
#include "scalelink/velksm_pipeline.h"
#include "scalelink/velksm_settings.h"
#include "testing/platform/scratch_folder.h"
#include "testing/scalelink/fake_scale.h"

namespace velk {
namespace {

// The folder of this test program, where the build puts the DLLs too.
std::string BuildFolder() {
  // With a null module the call gives the path of the running program. The length it returns
  // bounds the string, and the cut at the last separator drops that separator too:
  // "C:\out\tests.exe" becomes "C:\out", so callers add their own backslash.
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring program(path, length);
  return Utf8FromWide(program.substr(0, program.find_last_of(L"\\/")));
}

std::string OurDll() { return BuildFolder() + "\\VelkSM.dll"; }

// Keeps what the component reports, in the order it came, so that a test can count and compare it.
// The component is given this object's address, so it has to outlive the link's last report.
struct KeptDiagnostics : ITVelkSMDiagnostics {
  void Diagnostic(const std::string& line) override { lines.push_back(line); }
  void FailureReason(const std::string& why) override { reasons.push_back(why); }
  std::vector<std::string> lines;
  std::vector<std::string> reasons;
};

// Every test in a single-threaded apartment, as VelkCons is.
class ComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SUCCEEDED also accepts S_FALSE, the answer when the thread's apartment was already
    // initialized. That answer needs its CoUninitialize as well, which TearDown makes.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  }
  void TearDown() override { CoUninitialize(); }
};

// The parameter of AdapterTest: which interface of the COM object the adapter is built over.
enum class Way { kVtable, kDispatch };

// The adapter of `way` over a COM object over a fake scale.
class AdapterTest : public ComTest, public ::testing::WithParamInterface<Way> {
 protected:
  // Builds the chain each test drives: the adapter in link_, over a COM object made in this
  // program, over scale_. Only the type information comes from the built DLL, so LiveComObjects
  // counts the objects created here.
  void SetUp() override {
    ComTest::SetUp();
    LinkTypeInfo types;
    ASSERT_EQ(types.Load(WideFromUtf8(OurDll())), S_OK);
    scale_->keep_alive = false;
    scale_->AddRef();  // the test's own, so that it sees the scale after the link is gone
    if (GetParam() == Way::kVtable) {
      ::ITVelkSM* object = nullptr;
      // The leading :: matters here: ::ITVelkSM is the COM interface of the IDL, while plain
      // ITVelkSM inside this namespace is the loader's interface, the type of link_.
      ASSERT_EQ(CreateComLink(scale_, types, ComInterfaces::kAll, ::IID_ITVelkSM,
                              reinterpret_cast<void**>(&object)),
                S_OK);
      // The adapter takes over the reference in `object`, so the test must not release it as well.
      link_ = NewVtableLink(object);
    } else {
      IDispatch* object = nullptr;
      ASSERT_EQ(CreateComLink(scale_, types, ComInterfaces::kDispatchOnly, IID_IDispatch,
                              reinterpret_cast<void**>(&object)),
                S_OK);
      // A failure leaves link_ null with the object's reference already released. The message of
      // the status then says which name was lacking.
      const Status made = NewDispatchLink(object, &link_);
      ASSERT_NE(link_, nullptr) << made.Message();
    }
  }
  // The order is part of the check: the link goes first, then no COM object may be left, and only
  // then does the test give up its own reference to the scale. A count above 0 at that point means
  // that the link kept one.
  void TearDown() override {
    if (link_ != nullptr) {
      EXPECT_EQ(link_->Release(), 0u);
    }
    EXPECT_EQ(LiveComObjects(), 0);
    EXPECT_EQ(scale_->Release(), 0u) << "the link gave back the scale's reference";
    ComTest::TearDown();
  }

  // Reference counted, so there is no delete. It starts with the reference that goes to the COM
  // object, and SetUp adds the test's own.
  FakeScale* scale_ = new FakeScale();
  ITVelkSM* link_ = nullptr;
};

TEST_P(AdapterTest, EveryWindows1251CharacterCrossesBothWays) {
  std::string all;
  // The counter is an int because a signed char cannot hold 0xFF. The text gets 223 characters:
  // the 224 bytes from 0x20 to 0xFF without the one left out.
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte != 0x98) all += static_cast<char>(byte);  // the one byte the code page leaves out
  }
  const std::u16string text = Cp1251ToUtf16(all);
  link_->ClearPLU();
  link_->set_PLUName(text);
  // Selects which name line the next setters fill. Numbers start at 1 and the record's arrays at
  // 0: the name set before this call is stored in name[0], the one after it in name[1], and font 3
  // in name_font[1].
  link_->set_LineNumber(2);
  link_->set_Font(3);
  link_->set_PLUName(u"Хлеб \"Бородинский\"");
  link_->set_UnitPrice(u"1.20");
  link_->set_Weighed(kOleTrue);
  link_->set_LabelFormat1(17);
  int32_t result = 99;
  // The result starts at 99, a value the test does not expect, so a call that never fills it in is
  // noticed.
  ASSERT_EQ(link_->WritePLU(7, &result), kSOk);
  EXPECT_EQ(result, kResultOk);
  const PluRecord& stored = scale_->plus.at(7);
  EXPECT_EQ(stored.name[0], text);
  EXPECT_EQ(stored.name[1], u"Хлеб \"Бородинский\"");
  EXPECT_EQ(stored.name_font[1], 3);

  link_->ClearPLU();
  ASSERT_EQ(link_->ReadPLU(7, kOleFalse, &result), kSOk);
  std::u16string read;
  EXPECT_EQ(link_->get_PLUName(&read), kSOk);
  EXPECT_EQ(read, text);
  TOLEBOOL weighed = 0;
  EXPECT_EQ(link_->get_Weighed(&weighed), kSOk);
  EXPECT_EQ(weighed, kOleTrue);
  int32_t label = 0;
  EXPECT_EQ(link_->get_LabelFormat1(&label), kSOk);
  EXPECT_EQ(label, 17);
}

// A component's text beyond the bound of the wire is refused on the way back, both ways.
TEST_P(AdapterTest, ATextLongerThanTheWireAllowsIsRefusedOnTheWayBack) {
  // Both sides of the bound: a text of exactly kMaxFieldText characters passes whole, and one
  // character more is refused.
  for (const size_t length : {kMaxFieldText, kMaxFieldText + 1}) {
    link_->set_PLUName(std::u16string(length, u'x'));
    std::u16string read = u"before";
    if (length <= kMaxFieldText) {
      EXPECT_EQ(link_->get_PLUName(&read), kSOk);
      EXPECT_EQ(read.size(), length);
    } else {
      // A refused text is neither cut short nor left alone: the output is emptied, so the caller's
      // "before" is gone.
      EXPECT_EQ(link_->get_PLUName(&read), kVelkEProtocol);
      EXPECT_EQ(read, u"");
    }
  }
}

TEST_P(AdapterTest, TheLayoutMakesTheRoundTripAndAFailedReadLeavesItAsItWas) {
  LabelLayout sent{};
  // Gives every index a value of its own, so that a shifted or swapped element shows: 0 stays 0, 1
  // becomes 1000, 7 becomes -7 and 8 becomes 8000. The multiples of 7 also carry negative numbers
  // across.
  for (int i = 0; i < kLabelLayoutSize; ++i) sent[i] = (i % 7 == 0) ? -i : i * 1000;
  int32_t result = 99;
  ASSERT_EQ(link_->WriteLabelFormat(12, sent, &result), kSOk);
  EXPECT_EQ(result, kResultOk);
  EXPECT_EQ(scale_->label_formats.at(12), sent);

  LabelLayout read{};
  ASSERT_EQ(link_->ReadLabelFormat(12, &read, kOleFalse, &result), kSOk);
  EXPECT_EQ(result, kResultOk);
  EXPECT_EQ(read, sent);

  // Format 13 was never written. The call itself still succeeds and only the result says that
  // there is no such record, so a caller has to look at both. The 42 shows that the caller's
  // layout is not overwritten by zeros.
  LabelLayout kept{};
  kept[0] = 42;
  EXPECT_EQ(link_->ReadLabelFormat(13, &kept, kOleFalse, &result), kSOk);
  EXPECT_EQ(result, kResultNoSuchRecord);
  EXPECT_EQ(kept[0], 42);
}

TEST_P(AdapterTest, StatusesAndResultsComeBack) {
  int32_t result = 99;
  // The scale's refusal: status 0, the result.
  scale_->fault = [](std::string_view op, int32_t number) -> std::optional<int32_t> {
    // A value returned by the hook becomes the result of that call, and nullopt lets the call go
    // on as usual. Only the write of PLU 8 is refused here.
    if (op == "WritePLU" && number == 8) return -1;
    return std::nullopt;
  };
  EXPECT_EQ(link_->WritePLU(8, &result), kSOk);
  EXPECT_EQ(result, -1);
  // A record the scale did not deliver: the getter's negative status.
  EXPECT_EQ(link_->ReadPLU(9, kOleFalse, &result), kSOk);
  // The missing record shows twice: first in the result of the read, then as a negative status
  // from the getter, which also empties the caller's text.
  EXPECT_EQ(result, kResultNoSuchRecord);
  std::u16string text = u"left";
  EXPECT_EQ(link_->get_UnitPrice(&text), kVelkNotDelivered);
  EXPECT_EQ(text, u"");
  // A broken link: the status, and the result that goes with it.
  scale_->link_broken = true;
  // Here the status itself is the failure. Through IDispatch a failed call brings no result
  // argument back, so the adapter has to derive this result from the status for both ways to
  // agree.
  EXPECT_EQ(link_->WritePLU(7, &result), kVelkEConnectionLost);
  EXPECT_EQ(result, kResultConnectionLost);
}

TEST_P(AdapterTest, AnExceptionOfTheLinkComesBackAsAStatusAndTheLinkGoesOn) {
  struct Case {
    std::function<void()> raise;
    HRESULT status;
  };
  // Running out of memory keeps a status of its own. Any other exception becomes kEUnexpected,
  // including a thrown int, which a handler for std::exception alone would miss.
  const Case cases[] = {
      {[] { throw std::bad_alloc(); }, kEOutOfMemory},
      {[] { throw std::runtime_error("the link's own"); }, kEUnexpected},
      {[] { throw 7; }, kEUnexpected},
  };
  for (const Case& one : cases) {
    scale_->fault = [&](std::string_view, int32_t) -> std::optional<int32_t> {
      one.raise();
      return std::nullopt;
    };
    int32_t result = 0;
    EXPECT_EQ(link_->WritePLU(7, &result), one.status);
    // The same exception is raised in a second call, a read of the totals, so that the translation
    // is not shown for the write alone.
    EXPECT_EQ(link_->ReadNextPLUTotal(0, kOleFalse, &result), one.status);
  }
  // Without the hook the same write must succeed: an exception that was caught must not leave the
  // link unusable.
  scale_->fault = nullptr;
  int32_t result = 99;
  EXPECT_EQ(link_->WritePLU(7, &result), kSOk);
  EXPECT_EQ(result, kResultOk);
}

TEST_P(AdapterTest, APositiveStatusOfTheTotalsCrossesTheVtableOnly) {
  TotalsRecord totals;
  totals.plu = 5;
  // The value and its status are stored apart. Status 1 goes with a value after which more PLUs
  // follow, and 0 with the values of the last PLU.
  totals.values[4][4] = u"9.90";
  totals.status[4][4] = 1;
  scale_->totals[5] = totals;
  int32_t next = 0;
  ASSERT_EQ(link_->ReadNextPLUTotal(0, kOleTrue, &next), kSOk);
  EXPECT_EQ(next, 5);
  std::u16string value;
  EXPECT_EQ(link_->get_PLUTotalValue(4, 4, &value), 1);
  EXPECT_EQ(value, u"9.90");
  // Turns PLU 5 into the last one. The totals are then read again from 0, because the link has to
  // fetch the record anew to see the change.
  scale_->totals[5].status[4][4] = 0;
  link_->ReadNextPLUTotal(0, kOleTrue, &next);
  // Through IDispatch "the last PLU" is lost: 1, so that the download asks for the next one.
  EXPECT_EQ(link_->get_PLUTotalValue(4, 4, &value), GetParam() == Way::kVtable ? 0 : 1);
}

TEST_P(AdapterTest, ThePipelineAndTheTotalsStreamCrossTheVtable) {
  // A window above 1 is what makes the link inside offer its pipeline. Through IDispatch the
  // interface is refused all the same.
  scale_->pipeline_window = 4;
  void* object = nullptr;
  if (GetParam() == Way::kDispatch) {
    EXPECT_EQ(link_->QueryInterface(IID_ITVelkSMPipeline, &object), kENoInterface);
    EXPECT_EQ(link_->QueryInterface(IID_ITVelkSMTotalsStream, &object), kENoInterface);
    return;
  }
  ASSERT_EQ(link_->QueryInterface(IID_ITVelkSMPipeline2, &object), kSOk);
  // The pointer arrives as void*, so it may only be cast to the very interface that was asked for.
  // It is not released here, and TearDown still expects the link's Release to return 0: the query
  // must not add a reference.
  auto* pipeline = static_cast<ITVelkSMPipeline2*>(object);
  EXPECT_EQ(pipeline->Window(), 4);
  int32_t number = 0;
  int32_t result = 99;
  link_->ClearPLU();
  link_->set_PLUName(u"Сыр");
  // The write and the read are both sent before either answer is collected. The answers are then
  // taken in the order of sending, each with the number of its PLU.
  EXPECT_EQ(pipeline->SendWritePLU(3, &result), kSOk);
  EXPECT_EQ(pipeline->SendReadPLU(3, &result), kSOk);
  EXPECT_EQ(pipeline->CollectWrite(&number, &result), kSOk);
  EXPECT_EQ(number, 3);
  EXPECT_EQ(result, kResultOk);
  // Clears the name set before the write, so that the name found afterwards proves that
  // CollectRead filled the record.
  link_->ClearPLU();
  EXPECT_EQ(pipeline->CollectRead(&number, &result), kSOk);
  EXPECT_EQ(number, 3);
  std::u16string name;
  EXPECT_EQ(link_->get_PLUName(&name), kSOk);
  EXPECT_EQ(name, u"Сыр");
  EXPECT_EQ(pipeline->CollectRead(&number, &result), kEUnexpected) << "nothing in flight";

  ASSERT_EQ(link_->QueryInterface(IID_ITVelkSMTotalsStream, &object), kSOk);
  EXPECT_EQ(static_cast<ITVelkSMTotalsStream*>(object)->StreamTotals(kOleTrue), kSOk);
  EXPECT_TRUE(scale_->totals_streamed);
  // The adapter must not remember its earlier answer: once the window is 0, the same query that
  // succeeded above is refused.
  scale_->pipeline_window = 0;
  EXPECT_EQ(link_->QueryInterface(IID_ITVelkSMPipeline, &object), kENoInterface)
      << "what the link inside offers now";
}

// The adapter counts its own references and passes none of them on: a second reference to it
// creates no further COM object, and dropping that reference releases nothing on the scale.
TEST_P(AdapterTest, TheReferencesOfTheAdapterAreItsOwn) {
  EXPECT_EQ(link_->AddRef(), 2u);
  EXPECT_EQ(link_->Release(), 1u);
  EXPECT_EQ(LiveComObjects(), 1);
  EXPECT_EQ(scale_->releases, 0);
}

// Runs each AdapterTest case twice. The generator ends the test names in "Vtable" or "Dispatch",
// so a failure tells which way broke.
INSTANTIATE_TEST_SUITE_P(BothWays, AdapterTest, ::testing::Values(Way::kVtable, Way::kDispatch),
                         [](const auto& way) {
                           return way.param == Way::kVtable ? "Vtable" : "Dispatch";
                         });

// The :: names come from the type library's header, the plain ones from the program. If a pair
// differed, one side would ask for an interface that the other does not recognize.
TEST_F(ComTest, TheIdentifiersOfTheTypeLibraryAreThoseOfTheProgram) {
  EXPECT_EQ(LinkGuid(::LIBID_VelkSM), LIBID_VelkSM);
  EXPECT_EQ(LinkGuid(::CLSID_TVelkSM), CLSID_TVelkSM);
  EXPECT_EQ(LinkGuid(::IID_ITVelkSM), IID_ITVelkSM);
  EXPECT_EQ(LinkGuid(::IID_ITVelkSMPipeline), IID_ITVelkSMPipeline);
  EXPECT_EQ(LinkGuid(::IID_ITVelkSMSettings), IID_ITVelkSMSettings);
}

TEST_F(ComTest, OurDllByPathTakesTheSettingsAndExplainsAFailedConnect) {
  ITVelkSM* link = nullptr;
  std::string which, error;
  const Status created = CreateComponent(OurDll(), &link, &which);
  ASSERT_TRUE(created.ok() && link != nullptr) << created.Message();
  EXPECT_EQ(which, "COM component " + OurDll());

  // Windows keeps one module per path in a process, so this opens the DLL that already serves
  // `link`, and DllCanUnloadNow answers for that object. Holding it open also keeps the function's
  // code in memory after the link is released.
  SharedLibrary dll;
  const Status opened = dll.Open(OurDll());
  ASSERT_TRUE(opened.ok()) << opened.Message();
  using CanUnloadFunction = ::HRESULT(STDAPICALLTYPE*)();
  void* symbol = nullptr;
  const Status found = dll.Find("DllCanUnloadNow", &symbol);
  ASSERT_TRUE(found.ok()) << found.Message();
  auto can_unload = reinterpret_cast<CanUnloadFunction>(symbol);
  EXPECT_EQ(can_unload(), S_FALSE) << "an object lives";

  // Finds a port where nobody answers: port 0 lets the system pick a free one, and closing the
  // listener leaves it without a server. The number has to be read before the close.
  TcpListener closed;
  ASSERT_TRUE(closed.Listen("127.0.0.1", 0).ok());
  const uint16_t port = closed.port();
  closed.Close();
  void* object = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_ITVelkSMSettings, &object), kSOk);
  auto* settings = static_cast<ITVelkSMSettings*>(object);
  KeptDiagnostics diagnostics;
  EXPECT_EQ(settings->set_Diagnostics(&diagnostics), kSOk);
  EXPECT_EQ(settings->set_Port(0), kEInvalidArg);
  EXPECT_EQ(settings->set_Port(port), kSOk);
  EXPECT_EQ(settings->set_Window(0), kEInvalidArg) << "1 to 1024 through COM";
  EXPECT_EQ(settings->set_Window(1025), kEInvalidArg);
  EXPECT_EQ(settings->set_Window(1), kSOk);
  // A window of 1 allows no second request in flight, so the link offers no pipeline. With 8 the
  // same query succeeds.
  EXPECT_EQ(link->QueryInterface(IID_ITVelkSMPipeline, &object), kENoInterface);
  EXPECT_EQ(settings->set_Window(8), kSOk);
  ASSERT_EQ(link->QueryInterface(IID_ITVelkSMPipeline, &object), kSOk);
  EXPECT_EQ(static_cast<ITVelkSMPipeline*>(object)->Window(), 8);

  // A host name, as a script gives it, is resolved as the loader resolves it.
  for (const std::u16string host : {u"127.0.0.1", u"localhost"}) {
    // Emptied for each host, so that the single reason counted below belongs to this attempt.
    diagnostics.reasons.clear();
    link->set_IPAddress(host);
    EXPECT_EQ(link->set_Connected(kOleTrue), kVelkEUnreachable);
    ASSERT_EQ(diagnostics.reasons.size(), 1u);
    // The reason starts with the resolved address even when the host was given as "localhost".
    // Only the start is compared, because the system's own words follow it.
    EXPECT_EQ(diagnostics.reasons[0].rfind("127.0.0.1:" + std::to_string(port) + ": connect: ", 0),
              0u)
        << diagnostics.reasons[0];
  }

  EXPECT_EQ(link->Release(), 0u);
  // Asked before dll.Close(), since the function lives in that DLL.
  EXPECT_EQ(can_unload(), S_OK) << "the last Release freed everything";
  dll.Close();
}

TEST_F(ComTest, AComponentOfIDispatchAloneIsDrivenByNames) {
  const std::string path = BuildFolder() + "\\VelkSMDispatchOnly.dll";
  ITVelkSM* link = nullptr;
  std::string which;
  const Status created = CreateComponent(path, &link, &which);
  ASSERT_TRUE(created.ok() && link != nullptr) << created.Message();
  EXPECT_EQ(which, "COM component " + path + ", through IDispatch");
  void* object = nullptr;
  EXPECT_EQ(link->QueryInterface(IID_ITVelkSMPipeline, &object), kENoInterface);
  ASSERT_EQ(link->QueryInterface(IID_ITVelkSMSettings, &object), kSOk);
  // 70000 is above 65535, the highest port number. The status must come out of the exception's
  // scode as kEInvalidArg, not as the general DISP_E_EXCEPTION.
  EXPECT_EQ(static_cast<ITVelkSMSettings*>(object)->set_Port(70000), kEInvalidArg)
      << "the component's own refusal, through its exception";
  int32_t result = 0;
  EXPECT_EQ(link->RunCommand(38, &result), kVelkENotConnected);
  EXPECT_EQ(result, kResultNotConnected);
  EXPECT_EQ(link->Release(), 0u);
}

// The working directory is a store's data folder: a DLL planted there is never loaded, whether
// it is named by a bare name or by a relative path. A bare name means beside the program.
TEST_F(ComTest, NoDllIsLoadedFromTheWorkingDirectory) {
  TempDir dir;
  std::filesystem::create_directory(FsPath(dir.File("drivers")));
  std::filesystem::copy_file(FsPath(OurDll()), FsPath(dir.File("Planted.dll")));
  std::filesystem::copy_file(FsPath(OurDll()), FsPath(dir.File("drivers\\Planted.dll")));
  const std::filesystem::path before = std::filesystem::current_path();
  // The working directory belongs to the whole process. It is set back at the end, before `dir` is
  // destroyed, as Windows does not remove a folder that is some process's current directory.
  std::filesystem::current_path(FsPath(dir.path()));
  struct Case {
    std::string name;
    std::string error_start;
  };
  const std::string relative =
      " cannot be loaded: a relative path is not taken: give an absolute path, or a bare file "
      "name for a file beside the program";
  // The bare name fails because it is looked up beside the program, where no Planted.dll exists,
  // and the error names that path. The others are refused for their form, even "\Planted.dll",
  // which has a root but no drive.
  const Case cases[] = {
      {"Planted.dll", " cannot be loaded: " + BuildFolder() + "\\Planted.dll: "},
      {"drivers\\Planted.dll", relative},
      {"drivers/Planted.dll", relative},
      {".\\Planted.dll", relative},
      {"\\Planted.dll", relative},
  };
  for (const Case& c : cases) {
    ITVelkSM* link = nullptr;
    std::string which;
    const Status created = CreateComponent(c.name, &link, &which);
    EXPECT_FALSE(created.ok()) << c.name;
    const std::string error = created.Message();
    EXPECT_EQ(error.rfind("the scale-link component " + c.name + c.error_start, 0), 0u) << error;
  }
  ITVelkSM* link = nullptr;
  std::string which;
  // The counterpart of the refusals: with the working directory still changed, a bare name that
  // does exist beside the program loads.
  const Status created = CreateComponent("VelkSM.dll", &link, &which);
  ASSERT_TRUE(created.ok() && link != nullptr) << created.Message();
  EXPECT_EQ(link->Release(), 0u);
  std::filesystem::current_path(before);
}

TEST_F(ComTest, AComponentThatLacksANameIsRefusedWithIt) {
  LinkTypeInfo types;
  ASSERT_EQ(types.Load(WideFromUtf8(OurDll())), S_OK);
  // Names of the settings alone.
  types.link = types.settings;
  IDispatch* object = nullptr;
  // With the type information swapped, the object's IDispatch knows the settings' names only, so
  // the lookup of IPAddress fails.
  ASSERT_EQ(CreateComLink(new FakeScale(), types, ComInterfaces::kDispatchOnly, IID_IDispatch,
                          reinterpret_cast<void**>(&object)),
            S_OK);
  ITVelkSM* link = nullptr;
  EXPECT_EQ(NewDispatchLink(object, &link).Message(),
            "lacks IPAddress: " + ComStatusText(DISP_E_UNKNOWNNAME));
  EXPECT_EQ(link, nullptr);
  // The failed NewDispatchLink took over the reference in `object` and released it, so nothing is
  // left for the test to free.
  EXPECT_EQ(LiveComObjects(), 0);
}

// What regsvr32 does: the DLL registers itself, and takes its registration back.
TEST_F(ComTest, RegisteredOurClassIsFoundByProgIdAndByClsidUntilUnregistered) {
  SharedLibrary dll;
  const Status loaded = dll.Open(OurDll());
  ASSERT_TRUE(loaded.ok()) << loaded.Message();
  using SelfRegistration = ::HRESULT(STDAPICALLTYPE*)();
  void* registers = nullptr;
  void* unregisters = nullptr;
  dll.Find("DllRegisterServer", &registers);
  dll.Find("DllUnregisterServer", &unregisters);
  auto register_server = reinterpret_cast<SelfRegistration>(registers);
  auto unregister_server = reinterpret_cast<SelfRegistration>(unregisters);
  ASSERT_NE(register_server, nullptr);
  ASSERT_NE(unregister_server, nullptr);
  ASSERT_EQ(register_server(), S_OK);
  ::CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(L"VelkSM.TVelkSM", &clsid), S_OK);
  EXPECT_EQ(LinkGuid(clsid), CLSID_TVelkSM);
  // The ProgID with a version must lead to a class too, as the one without a version does.
  EXPECT_EQ(CLSIDFromProgID(L"VelkSM.TVelkSM.1", &clsid), S_OK);
  // A component can be named by its ProgID or by its CLSID in braces. Both go through the
  // registration and not through a path, so `which` repeats the name as given.
  for (const std::string& name :
       {std::string("VelkSM.TVelkSM"), std::string("{5E1C0A12-7D2B-4C3E-9A41-0B6F5211C003}")}) {
    ITVelkSM* link = nullptr;
    std::string which;
    const Status created = CreateComponent(name, &link, &which);
    ASSERT_TRUE(created.ok() && link != nullptr) << created.Message();
    EXPECT_EQ(which, "COM component " + name);
    link->Release();
  }
  EXPECT_EQ(unregister_server(), S_OK);
  // Unregistering has to remove the ProgID itself: the lookup that succeeded above must now fail,
  // and so must CreateComponent by the same name.
  EXPECT_NE(CLSIDFromProgID(L"VelkSM.TVelkSM", &clsid), S_OK);
  ITVelkSM* link = nullptr;
  std::string which;
  const Status created = CreateComponent("VelkSM.TVelkSM", &link, &which);
  EXPECT_FALSE(created.ok());
  const std::string error = created.Message();
  EXPECT_EQ(error.rfind("the scale-link component VelkSM.TVelkSM cannot be created: ", 0), 0u)
      << error;
}

}  // namespace
}  // namespace velk
