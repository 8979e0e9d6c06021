/*
 * Places a tracing link before the fake scale and collects its lines in calls.
 */
#include "testing/scalelink/recording_fake.h"

namespace velk {

RecordingFake::RecordingFake()
    : link_(new TracingLink(&scale_, [this](const std::string& line) { calls.push_back(line); })) {}

// Runs before the members are destroyed, so scale_ still exists during the release.
RecordingFake::~RecordingFake() { link_->Release(); }

std::vector<std::string> RecordingFake::CallsStartingWith(std::string_view prefix) const {
  std::vector<std::string> found;
  for (const std::string& call : calls) {
    if (std::string_view(call).substr(0, prefix.size()) == prefix) found.push_back(call);
  }
  return found;
}

}  // namespace velk
