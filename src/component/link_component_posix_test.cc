// Plug-ins loaded by path: our own libvelksm.so, and libraries that are no link or another
// version of one.
#include <gtest/gtest.h>

#include <string>

#include "component/link_component.h"
#include "component/run_link.h"
#include "platform/shared_library.h"
#include "scalelink/link_error_info.h"
#include "scalelink/result_codes.h"
#include "scalelink/velksm_plugin.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

// Takes the plug-in through its whole life: creation, the settings interface, a command without a
// connection, and the last Release.
TEST(PluginComponent, OurLinkComesFromLibvelksmWithItsSettingsAndOneReference) {
  ITVelkSM* link = nullptr;
  std::string which, error;
  ASSERT_EQ(CreateComponent(VELKSM_PLUGIN, &link, &which, &error), ComponentOutcome::kCreated)
      << error;
  EXPECT_EQ(which, std::string("plug-in ") + VELKSM_PLUGIN);
  void* settings = nullptr;
  EXPECT_EQ(link->QueryInterface(IID_ITVelkSMSettings, &settings), kSOk);
  // Port 0 is refused, which shows that the pointer really reaches the link's settings.
  EXPECT_EQ(static_cast<ITVelkSMSettings*>(settings)->set_Port(0), kEInvalidArg);
  int32_t result = 0;
  // Without a connection the command fails in both ways a caller may look at: the returned status
  // and the result parameter.
  EXPECT_EQ(link->RunCommand(38, &result), kVelkENotConnected);
  EXPECT_EQ(result, kResultNotConnected);
  // A count of 2 after this AddRef means that creation gave exactly one reference and that the
  // settings pointer obtained above added none. The two releases then bring it to 1 and 0, so the
  // link must not be used after them.
  EXPECT_EQ(link->AddRef(), 2u);
  EXPECT_EQ(link->Release(), 1u);
  EXPECT_EQ(link->Release(), 0u);
}

// Calls the exported function directly, since CreateComponent always passes this program's own
// version and could not ask for another.
TEST(PluginComponent, RefusesAProgramOfAnotherInterfaceVersion) {
  SharedLibrary library;
  std::string error;
  ASSERT_TRUE(library.Open(VELKSM_PLUGIN, &error)) << error;
  auto create =
      reinterpret_cast<VelkSMCreateLinkFunction>(library.Find(kVelkSMCreateLinkSymbol, &error));
  ASSERT_NE(create, nullptr) << error;
  // Starts as a non-null dummy that is never dereferenced, so the null check below proves that the
  // function cleared it.
  ITVelkSM* link = reinterpret_cast<ITVelkSM*>(1);
  EXPECT_EQ(create(kVelkSMInterfaceVersion + 1, &link), kVelkEInterfaceVersion);
  EXPECT_EQ(link, nullptr);
}

// Each case stops CreateComponent at a later step than the one before it.
TEST(PluginComponent, WhatIsNoUsableLinkIsNamedWithTheSystemsWords) {
  struct Case {
    std::string name;
    std::string error_start;
    std::string error_has;
  };
  // The first path cannot be opened. The second is a real library without the creation function.
  // The third has the function but accepts only the version after ours, so it answers version 1
  // with the interface version status, and the error text adds which version this program has.
  const Case cases[] = {
      {"/nonexistent/libdriver.so",
       "the scale-link component /nonexistent/libdriver.so cannot be loaded: ",
       "No such file or directory"},
      {"libm.so.6", "the scale-link component libm.so.6 has no VelkSMCreateLink: ",
       "undefined symbol: VelkSMCreateLink"},
      {FUTURE_PLUGIN,
       std::string("the scale-link component ") + FUTURE_PLUGIN +
           ": VelkSMCreateLink failed with status 0x80040218: ",
       "This program's is version 1."},
  };
  for (const Case& c : cases) {
    ITVelkSM* link = reinterpret_cast<ITVelkSM*>(1);
    std::string which, error;
    EXPECT_EQ(CreateComponent(c.name, &link, &which, &error), ComponentOutcome::kFailed) << c.name;
    EXPECT_EQ(link, nullptr);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
    EXPECT_NE(error.find(c.error_has), std::string::npos) << error;
  }
}

// With no component named, CreateComponent answers kNone on this system and the run gets the
// built-in link.
TEST(RunLink, WithoutAComponentTheBuiltInLinkWithItsNameInTheTrace) {
  TempDir dir;
  LinkSettings settings;
  settings.trace = dir.File("trace.txt");
  ITVelkSM* link = nullptr;
  std::string which;
  std::ostringstream err;
  ASSERT_EQ(CreateRunLink(settings, {}, nullptr, Disk(), err, &link, &which), kSOk);
  EXPECT_EQ(which, "built-in TVelkSM");
  link->Release();
  // Read after the Release, so that its line is there as well; the count of 0 shows that the run
  // held the only reference.
  EXPECT_EQ(dir.Read("trace.txt"), "# link: built-in TVelkSM\nRelease() = 0\n");
  EXPECT_EQ(err.str(), "");
}

// A component the user asked for must not be swapped silently: the creation fails and no link is
// returned.
TEST(RunLink, ANamedComponentThatFailsIsNotReplacedByTheBuiltInLink) {
  LinkSettings settings;
  settings.component = "/nonexistent/libdriver.so";
  ITVelkSM* link = reinterpret_cast<ITVelkSM*>(1);
  std::string which;
  std::ostringstream err;
  // Drops any error text left by an earlier test, so that the text checked below comes from this
  // call.
  TakeLinkErrorInfo();
  EXPECT_EQ(CreateRunLink(settings, {}, nullptr, Disk(), err, &link, &which), kVelkEComponent);
  EXPECT_EQ(link, nullptr);
  EXPECT_EQ(TakeLinkErrorInfo().rfind(
                "the scale-link component /nonexistent/libdriver.so cannot be loaded: ", 0),
            0u);
}

// The settings themselves are the defaults here; the list of refusals alone makes the creation
// fail.
TEST(RunLink, SettingsThatWereRefusedFailTheCreationWithTheirReasons) {
  ITVelkSM* link = reinterpret_cast<ITVelkSM*>(1);
  std::string which;
  std::ostringstream err;
  EXPECT_EQ(CreateRunLink({}, {"VELKSM_PORT=0 is bad", "VELKSM_WINDOW=x is bad"}, nullptr, Disk(),
                          err, &link, &which),
            kVelkEConfig);
  EXPECT_EQ(link, nullptr);
  // Both reasons are reported, in the order given and joined by a semicolon.
  EXPECT_EQ(TakeLinkErrorInfo(), "VELKSM_PORT=0 is bad; VELKSM_WINDOW=x is bad");
}

}  // namespace
}  // namespace velk
