// The PLU writes of an upload: through the scale link's pipeline when the link offers one
// (velksm_pipeline.h), up to its window in flight (in_flight_window.h), otherwise one round
// trip each. Either way the
// scale gets the same records in the same order, and a failed write is named on standard error
// with its line, before any message of a later line, and counted; the section decides ErrorFlag.
#ifndef VELKCONS_LOADER_PLU_DATA_PLU_WRITES_H_
#define VELKCONS_LOADER_PLU_DATA_PLU_WRITES_H_

#include <cstdint>

#include "loader/frame/data_file.h"
#include "loader/frame/in_flight_window.h"
#include "loader/frame/read_back.h"
#include "loader/frame/section_context.h"

namespace velk {

class PluWrites {
 public:
  PluWrites(SectionContext& context, DataFile& file);
  PluWrites(const PluWrites&) = delete;
  PluWrites& operator=(const PluWrites&) = delete;

  // Writes the link's current PLU record as PLU `number`, for the file's current line. With
  // `verify` (Verify=Yes) the write goes alone, and once the scale took it the record is read
  // back and compared with `verify`.
  void Write(int32_t number, const SentPlu* verify = nullptr);
  // Collects the answers of every write in flight, before the section does anything else with
  // the link. Before any message about a line, the file has the writes of the lines before it
  // collected (DataFile::set_settle), so that standard error tells them in line order.
  void Drain();
  // How many writes the scale did not take, of those collected so far.
  int64_t failed_writes() const { return failed_writes_; }

 private:
  // Counts the write, or names it with its line.
  void Outcome(const InFlightAnswer& answer);

  SectionContext& context_;
  DataFile& file_;
  InFlightWindow window_;
  int64_t failed_writes_ = 0;
};

}  // namespace velk

#endif  // VELKCONS_LOADER_PLU_DATA_PLU_WRITES_H_
