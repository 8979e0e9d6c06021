// A scratch working directory with a recording fake and a section context, for the tests of the
// PLU and ingredient uploads.
#ifndef VELKCONS_TESTING_LOADER_UPLOAD_FIXTURE_H_
#define VELKCONS_TESTING_LOADER_UPLOAD_FIXTURE_H_

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "testing/loader/section_harness.h"
#include "testing/scalelink/recording_fake.h"

namespace velk {

struct UploadFixture {
  // Writes VelkCons.ini with a [PLU_Data] section of these key lines.
  void Config(std::initializer_list<std::string_view> lines) const {
    std::string ini = "[PLU_Data]\r\n";
    for (std::string_view line : lines) ini.append(line).append("\r\n");
    dir.Write("VelkCons.ini", ini);
  }

  // The calls since the last Forget.
  const std::vector<std::string>& calls() const { return fake.calls; }
  void Forget() { fake.calls.clear(); }

  TempDir dir;
  RecordingFake fake;
  SectionHarness harness{fake.link(), dir};
  SectionContext& context = harness.context;
};

}  // namespace velk

#endif  // VELKCONS_TESTING_LOADER_UPLOAD_FIXTURE_H_
