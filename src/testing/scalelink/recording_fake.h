// The recording fake of the scale link: a FakeScale seen through a TracingLink whose lines are
// kept, so tests compare the exact calls a section made, in the trace's own format.
#ifndef VELKCONS_TESTING_SCALELINK_RECORDING_FAKE_H_
#define VELKCONS_TESTING_SCALELINK_RECORDING_FAKE_H_

#include <string>
#include <string_view>
#include <vector>

#include "scalelink/tracing_link.h"
#include "testing/scalelink/fake_scale.h"

namespace velk {

class RecordingFake {
 public:
  RecordingFake();
  ~RecordingFake();
  RecordingFake(const RecordingFake&) = delete;
  RecordingFake& operator=(const RecordingFake&) = delete;

  // What the code under test calls.
  ITVelkSM& link() { return *link_; }
  // The memory and the scripted answers behind it.
  FakeScale& scale() { return scale_; }

  // Every call so far, one trace line each.
  std::vector<std::string> calls;
  // The calls whose line starts with `prefix` (an operation name, say).
  std::vector<std::string> CallsStartingWith(std::string_view prefix) const;

 private:
  FakeScale scale_;
  TracingLink* link_;
};

}  // namespace velk

#endif  // VELKCONS_TESTING_SCALELINK_RECORDING_FAKE_H_
