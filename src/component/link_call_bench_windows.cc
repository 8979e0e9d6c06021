// Calls per second on the three ways to our link on Windows: the link built into the program,
// VelkSM.dll through its vtable, and the IDispatch-only component by names. The calls are those
// of the current record, which never reach the scale, so that the figures are the cost of the
// way itself (docs/performance.md).
//
//   wine link_call_bench.exe [ROUNDS]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "component/link_component.h"
#include "platform/wide_text.h"
#include "scalelink/factory.h"

namespace {

// The folder of this program, where the build puts the DLLs too.
std::string BuildFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring program(path, length);
  return velk::Utf8FromWide(program.substr(0, program.find_last_of(L"\\/")));
}

// One round: six calls, the setters and getters of a PLU's name, price and weighing.
constexpr int kCallsPerRound = 6;

double CallsPerSecond(velk::ITVelkSM& link, int rounds) {
  const std::u16string name = u"Хлеб ржаной";
  std::u16string text;
  velk::TOLEBOOL weighed = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    link.set_PLUName(name);
    link.get_PLUName(&text);
    link.set_UnitPrice(u"1.20");
    link.get_UnitPrice(&text);
    link.set_Weighed(velk::kOleTrue);
    link.get_Weighed(&weighed);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return rounds * kCallsPerRound / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200000;
  if (rounds <= 0) {
    std::fprintf(stderr, "usage: link_call_bench [ROUNDS]\n");
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  struct Way {
    const char* name;
    std::string component;  // empty: the built-in link
  };
  const Way ways[] = {{"built-in", ""},
                      {"vtable", BuildFolder() + "\\VelkSM.dll"},
                      {"IDispatch", BuildFolder() + "\\VelkSMDispatchOnly.dll"}};
  double built_in = 0;
  for (const Way& way : ways) {
    velk::ITVelkSM* link = nullptr;
    std::string which;
    if (way.component.empty()) {
      velk::CreateInstance(velk::CLSID_TVelkSM, velk::IID_ITVelkSM, &link);
    } else if (const velk::Status created = velk::CreateComponent(way.component, &link, &which);
               !created.ok() || link == nullptr) {
      std::fprintf(stderr, "%s: %s\n", way.name, created.Message().c_str());
      return 1;
    }
    CallsPerSecond(*link, rounds / 10 + 1);  // warm-up
    const double calls = CallsPerSecond(*link, rounds);
    if (way.component.empty()) built_in = calls;
    std::printf("%-10s %12.0f calls/s  %8.3f us/call  %6.1fx the built-in link's time\n", way.name,
                calls, 1e6 / calls, built_in / calls);
    link->Release();
  }
  CoUninitialize();
  return 0;
}
