// The section tests' harness: operator prompts that record, and a section context over a link
// in a scratch folder with captured console streams.
#ifndef VELKCONS_TESTING_LOADER_SECTION_HARNESS_H_
#define VELKCONS_TESTING_LOADER_SECTION_HARNESS_H_

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "loader/frame/operator_prompts.h"
#include "loader/frame/section_context.h"
#include "testing/platform/scratch_folder.h"

namespace velk {

// Records every box and question; questions get `answer`.
class RecordingPrompts : public OperatorPrompts {
 public:
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
  Answer Ask(std::string_view caption, std::string_view text) override {
    questions.push_back(std::string(caption) + "|" + std::string(text));
    return answer;
  }

  std::vector<std::string> messages;
  std::vector<std::string> questions;
  Answer answer = Answer::kNo;
};

// A section context over `link` in `dir`, with captured console streams and a sleep that only
// records.
struct SectionHarness {
  // `files` defaults to the real file system, in `dir`.
  SectionHarness(ITVelkSM& link, const TempDir& dir, FileSystem& files = FileSystem::Default());
  SectionHarness(ITVelkSM& link, const std::filesystem::path& work_dir, FileSystem& files);

  RecordingPrompts prompts;
  std::ostringstream out;
  std::ostringstream err;
  RunFlags flags;
  std::vector<int> sleeps;
  SectionContext context;
};

}  // namespace velk

#endif  // VELKCONS_TESTING_LOADER_SECTION_HARNESS_H_
