// Plug-ins loaded by path: our own libvelksm.so, and libraries that are no link, another
// version of one, a file the loader would crash or hang on, or a name in the working directory.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "component/link_component.h"
#include "component/run_link.h"
#include "platform/child_process.h"
#include "platform/shared_library.h"
#include "scalelink/result_codes.h"
#include "scalelink/velksm_plugin.h"
#include "testing/platform/scratch_folder.h"

namespace velk {
namespace {

// Drives the plug-in's link only through its interfaces, as the program would: a call through the
// settings interface, then a command with no scale connected.
TEST(PluginComponent, OurLinkComesFromLibvelksmWithItsSettingsAndOneReference) {
  ITVelkSM* link = nullptr;
  std::string which;
  const Status created = CreateComponent(VELKSM_PLUGIN, &link, &which);
  // An assertion, not an expectation, because every later line dereferences the link.
  ASSERT_TRUE(created.ok() && link != nullptr) << created.Message();
  EXPECT_EQ(which, std::string("plug-in ") + VELKSM_PLUGIN);
  void* settings = nullptr;
  EXPECT_EQ(link->QueryInterface(IID_ITVelkSMSettings, &settings), kSOk);
  EXPECT_EQ(static_cast<ITVelkSMSettings*>(settings)->set_Port(0), kEInvalidArg);
  int32_t result = 0;
  // A refused command reports twice: in the returned status and in the result it writes through
  // the pointer.
  EXPECT_EQ(link->RunCommand(38, &result), kVelkENotConnected);
  EXPECT_EQ(result, kResultNotConnected);
  EXPECT_EQ(link->AddRef(), 2u);
  EXPECT_EQ(link->Release(), 1u);
  EXPECT_EQ(link->Release(), 0u);
}

// Calls the entry point directly, since CreateComponent passes its own interface version in every
// call and could not play a program built for another one.
TEST(PluginComponent, RefusesAProgramOfAnotherInterfaceVersion) {
  SharedLibrary library;
  const Status opened = library.Open(VELKSM_PLUGIN);
  ASSERT_TRUE(opened.ok()) << opened.Message();
  void* symbol = nullptr;
  const Status found = library.Find(kVelkSMCreateLinkSymbol, &symbol);
  ASSERT_TRUE(found.ok()) << found.Message();
  auto create = reinterpret_cast<VelkSMCreateLinkFunction>(symbol);
  // The pointer starts out non-null and is never dereferenced, so the null expected below proves
  // that the entry point cleared it before refusing the version.
  ITVelkSM* link = reinterpret_cast<ITVelkSM*>(1);
  EXPECT_EQ(create(kVelkSMInterfaceVersion + 1, &link), kVelkEInterfaceVersion);
  EXPECT_EQ(link, nullptr);
}

// The absolute path of a library of the system that is no link.
std::string SystemLibraryPath() {
  // With RTLD_NOLOAD the first call yields a handle only if the library is already in the process;
  // otherwise the second call loads it. The link map then gives the path it was loaded from, which
  // is needed because CreateComponent looks up a bare name beside the program.
  void* handle = dlopen("libm.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) handle = dlopen("libm.so.6", RTLD_NOW);
  link_map* map = nullptr;
  if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0) return "";
  return map->l_name;
}

TEST(PluginComponent, WhatIsNoUsableLinkIsNamedWithTheSystemsWords) {
  TempDir dir;
  std::ifstream plugin(VELKSM_PLUGIN, std::ios::binary);
  // On a 64-bit system 700 bytes have room for the ELF header and up to 11 program headers (64 +
  // 11 * 56 = 680), so the start of the file reads as a library whose contents are missing.
  std::string head(700, '\0');
  plugin.read(head.data(), static_cast<std::streamsize>(head.size()));
  dir.Write("truncated.so", head);
  // The text is a linker script, which the link editor accepts under a .so name but the run-time
  // loader does not.
  dir.Write("text.so", "INPUT(libm.so.6)\n");
  ASSERT_EQ(mkfifo(dir.File("fifo.so").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.File("folder.so"));
  {
    // Seeking to the limit and writing one byte gives a size of kMaxLibraryBytes + 1, the smallest
    // that is too large, without writing the bytes before it. The block closes the stream, so the
    // size is final before the cases run.
    std::ofstream huge(dir.File("huge.so"), std::ios::binary);
    huge.seekp(static_cast<std::streamoff>(kMaxLibraryBytes));
    huge.put('\0');
  }
  const std::string system_library = SystemLibraryPath();
  ASSERT_FALSE(system_library.empty());
  struct Case {
    std::string name;
    std::string error_start;
    std::string error_has;
  };
  const auto loaded = [](const std::string& name) {
    return "the scale-link component " + name + " cannot be loaded: ";
  };
  // The cases follow the stages of CreateComponent: opening the file, finding the symbol, a
  // failing status from the entry point, an exception out of it. The last five fail while opening
  // again, each for its own kind of file.
  const Case cases[] = {
      {"/nonexistent/libdriver.so", loaded("/nonexistent/libdriver.so"),
       "No such file or directory"},
      {system_library, "the scale-link component " + system_library + " has no VelkSMCreateLink: ",
       "undefined symbol: VelkSMCreateLink"},
      {FUTURE_PLUGIN,
       std::string("the scale-link component ") + FUTURE_PLUGIN +
           ": VelkSMCreateLink failed with status 0x80040218: ",
       "This program's is version 1."},
      {THROWING_PLUGIN,
       std::string("the scale-link component ") + THROWING_PLUGIN + ": VelkSMCreateLink threw",
       "an exception"},
      // The loader would die of SIGBUS on the missing segments.
      {dir.File("truncated.so"), loaded(dir.File("truncated.so")), "it is cut short or damaged"},
      {dir.File("text.so"), loaded(dir.File("text.so")), "no ELF header"},
      // Opened as it is, a FIFO waits for a writer for good.
      {dir.File("fifo.so"), loaded(dir.File("fifo.so")), "it is not a regular file"},
      {dir.File("folder.so"), loaded(dir.File("folder.so")), "it is not a regular file"},
      {dir.File("huge.so"), loaded(dir.File("huge.so")), "it is larger than 256 MiB"},
  };
  for (const Case& c : cases) {
    ITVelkSM* link = reinterpret_cast<ITVelkSM*>(1);
    std::string which;
    const Status created = CreateComponent(c.name, &link, &which);
    EXPECT_FALSE(created.ok()) << c.name;
    const std::string error = created.Message();
    EXPECT_EQ(link, nullptr);
    // Searching backwards from position 0 can match only at the start, so this checks a prefix.
    EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
    EXPECT_NE(error.find(c.error_has), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// The working directory is a store's data folder: a plug-in planted there is never loaded,
// whether VELKSM_COMPONENT names it by a relative path or by a bare name.
TEST(PluginComponent, NothingIsLoadedFromTheWorkingDirectory) {
  // The copies are working plug-ins, so a lookup in the working directory would succeed and fail
  // the test.
  TempDir dir;
  std::filesystem::create_directory(dir.File("drivers"));
  std::filesystem::copy_file(VELKSM_PLUGIN, dir.File("libvelksm.so"));
  std::filesystem::copy_file(VELKSM_PLUGIN, dir.File("drivers/libvelksm.so"));
  const std::filesystem::path before = std::filesystem::current_path();
  // The working directory belongs to the whole process. The loop below uses only expectations,
  // which do not leave the test, so the line that restores it is reached even after a mismatch.
  std::filesystem::current_path(dir.path());
  const std::string beside_program =
      (std::filesystem::path(ExecutablePath()).parent_path() / "libvelksm.so").string();
  struct Case {
    std::string name;
    std::string error;
  };
  const std::string relative =
      "a relative path is not taken: give an absolute path, or a bare file name for a file "
      "beside the program";
  // The bare name is looked up beside the program, where this test relies on there being no such
  // file. The path through the parent folder leads back to the existing copy, and is still refused
  // for being relative.
  const Case cases[] = {
      {"libvelksm.so", beside_program + ": No such file or directory"},
      {"drivers/libvelksm.so", relative},
      {"./libvelksm.so", relative},
      {"../" + std::filesystem::path(dir.path()).filename().string() + "/libvelksm.so", relative},
      {".", relative},
  };
  for (const Case& c : cases) {
    ITVelkSM* link = nullptr;
    std::string which;
    const Status created = CreateComponent(c.name, &link, &which);
    EXPECT_FALSE(created.ok()) << c.name;
    const std::string error = created.Message();
    EXPECT_EQ(error, "the scale-link component " + c.name + " cannot be loaded: " + c.error);
  }
  std::filesystem::current_path(before);
}

// The trace begins after the settings are handed over, so Release is the first call in it; its 0
// shows that the caller got the only reference.
TEST(RunLink, WithoutAComponentTheBuiltInLinkWithItsNameInTheTrace) {
  TempDir dir;
  LinkSettings settings;
  settings.trace = dir.File("trace.txt");
  ITVelkSM* link = nullptr;
  std::string which;
  std::ostringstream err;
  ASSERT_TRUE(CreateRunLink(settings, {}, nullptr, Disk(), err, &link, &which).ok());
  EXPECT_EQ(which, "built-in TVelkSM");
  link->Release();
  EXPECT_EQ(dir.Read("trace.txt"), "# link: built-in TVelkSM\nRelease() = 0\n");
  EXPECT_EQ(err.str(), "");
}

// CreateRunLink turns to the built-in link only when CreateComponent succeeds with a null link,
// never when it fails.
TEST(RunLink, ANamedComponentThatFailsIsNotReplacedByTheBuiltInLink) {
  LinkSettings settings;
  settings.component = "/nonexistent/libdriver.so";
  ITVelkSM* link = reinterpret_cast<ITVelkSM*>(1);
  std::string which;
  std::ostringstream err;
  const Status created = CreateRunLink(settings, {}, nullptr, Disk(), err, &link, &which);
  EXPECT_EQ(link, nullptr);
  EXPECT_EQ(created.Message().rfind(
                "the scale-link component /nonexistent/libdriver.so cannot be loaded: ", 0),
            0u);
}

// The default settings name no component and would give a link, so the failure comes from the two
// reasons alone, which are joined with "; " in their order.
TEST(RunLink, SettingsThatWereRefusedFailTheCreationWithTheirReasons) {
  ITVelkSM* link = reinterpret_cast<ITVelkSM*>(1);
  std::string which;
  std::ostringstream err;
  const Status created = CreateRunLink({}, {"VELKSM_PORT=0 is bad", "VELKSM_WINDOW=x is bad"},
                                       nullptr, Disk(), err, &link, &which);
  EXPECT_TRUE(created.invalid());
  EXPECT_EQ(link, nullptr);
  EXPECT_EQ(created.Message(), "VELKSM_PORT=0 is bad; VELKSM_WINDOW=x is bad");
}

}  // namespace
}  // namespace velk
