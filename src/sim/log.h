// The simulator's log: one line per event on a stream (standard error in the program), each
// line written whole even when several connections log at once.
#ifndef VELKCONS_SIM_LOG_H_
#define VELKCONS_SIM_LOG_H_

#include <mutex>
#include <ostream>
#include <string>

namespace velk::sim {

class Log {
 public:
  // With `requests` false, only connections, faults and errors are written.
  Log(std::ostream& out, bool requests) : out_(out), requests_(requests) {}

  void Event(const std::string& line);
  void Request(const std::string& line);

 private:
  std::mutex mutex_;
  std::ostream& out_;
  bool requests_;
};

}  // namespace velk::sim

#endif  // VELKCONS_SIM_LOG_H_
