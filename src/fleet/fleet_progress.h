// The one line that shows a fleet run under way on a terminal ("12/20 done, 8 running, 2 failed,
// 0:14"), redrawn in place and wiped before the table. Off when the stream is no terminal.
#ifndef VELKCONS_FLEET_FLEET_PROGRESS_H_
#define VELKCONS_FLEET_FLEET_PROGRESS_H_

#include <ostream>
#include <string>

#include "fleet/fleet_runner.h"

namespace velk::fleet {

class FleetProgress {
 public:
  FleetProgress(std::ostream& out, bool enabled) : out_(out), enabled_(enabled) {}

  // Redraws the line when its text changed.
  void Show(const Progress& progress);
  void Clear();

  static std::string Text(const Progress& progress);

 private:
  std::ostream& out_;
  bool enabled_;
  std::string shown_;
};

}  // namespace velk::fleet

#endif  // VELKCONS_FLEET_FLEET_PROGRESS_H_
