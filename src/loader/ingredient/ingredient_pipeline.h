// The upload through the link's pipeline: the reads of the next lines go out ahead, up to half
// the window, and the writes stay in flight, while standard error, the counts and the end of the
// section are those of a line at a time. A read waits behind the write of an earlier line of the
// same PLU, so that it reads what that write stored.
#ifndef VELKCONS_LOADER_INGREDIENT_INGREDIENT_PIPELINE_H_
#define VELKCONS_LOADER_INGREDIENT_INGREDIENT_PIPELINE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>

#include "loader/frame/data_file.h"
#include "loader/frame/in_flight_window.h"
#include "loader/frame/section_context.h"
#include "loader/ingredient/ingredient_upload.h"

namespace velk {

class PipelinedIngredientUpload {
 public:
  // REQUIRES: `window` is pipelined() over the records, and nothing else uses it meanwhile.
  PipelinedIngredientUpload(IngredientUpload& upload, InFlightWindow& window,
                            SectionContext& context);
  ~PipelinedIngredientUpload();

  // Transfers the current line; false when the section ends there or at an earlier line.
  bool Line();

  // Collects what is still in flight: the outcomes of the writes when the section goes on to its
  // end, nothing more when it ends at an earlier line. False when a write failed.
  bool Finish();

 private:
  size_t Window() const { return std::max<size_t>(2, window_.window()); }

  // Sends the read of `read`'s PLU, its status and result kept in it.
  void Send(InFlightAnswer& read);

  // Sends the reads of the lines after the current one, up to half the window, stopping at a
  // line whose PLU an earlier line still has to write.
  void ReadAhead();

  void Unwritten(int32_t number);

  // The write's outcome, counted or named; a failed one ends the section at its line.
  void Judge(const InFlightAnswer& write);

  bool Fail();

  IngredientUpload& upload_;
  InFlightWindow& window_;
  SectionContext& context_;
  DataFile& file_;
  // The lines after the current one whose reads are sent (or refused: status negative).
  std::deque<InFlightAnswer> ahead_;
  std::multiset<int32_t> unwritten_;  // PLUs of lines read ahead whose writes are not sent
  size_t peeked_ = 0;                 // lines after the current one looked at by ReadAhead
};

}  // namespace velk

#endif  // VELKCONS_LOADER_INGREDIENT_INGREDIENT_PIPELINE_H_
