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
#include "loader/frame/section_context.h"
#include "loader/ingredient/ingredient_upload.h"
#include "scalelink/velksm_pipeline.h"

namespace velk {

class PipelinedIngredientUpload {
 public:
  PipelinedIngredientUpload(IngredientUpload& upload, ITVelkSMPipeline2& pipeline,
                            SectionContext& context);
  ~PipelinedIngredientUpload();

  // Transfers the current line; false when the section ends there or at an earlier line.
  bool Line();

  // Collects what is still in flight: the outcomes of the writes when the section goes on to its
  // end, nothing more when it ends at an earlier line. False when a write failed.
  bool Finish();

 private:
  struct Ahead {
    int64_t line;
    int32_t number;
    HRESULT status;  // negative: the read could not be sent
    int32_t result;
  };
  struct Write {
    int64_t line;
    int32_t number;
    int64_t lines_read;  // the section's count of lines when the line was read
  };

  size_t Window() { return static_cast<size_t>(std::max<int32_t>(2, pipeline_.Window())); }
  size_t InFlight() const { return reads_in_flight_ + writes_.size(); }

  void Send(Ahead& read);

  // Sends the reads of the lines after the current one, up to half the window, stopping at a
  // line whose PLU an earlier line still has to write.
  void ReadAhead();

  void Unwritten(int32_t number);

  // Collects the oldest write; false when it failed and the section ends.
  bool CollectWrite();

  bool Fail();

  // Collects the writes of the lines before `line`; false once one of them failed.
  bool SettleBefore(int64_t line);

  IngredientUpload& upload_;
  ITVelkSMPipeline2& pipeline_;
  SectionContext& context_;
  DataFile& file_;
  std::deque<Ahead> ahead_;           // the lines after the current one whose reads are sent
  std::deque<Write> writes_;          // the writes in flight, oldest first
  std::multiset<int32_t> unwritten_;  // PLUs of lines read ahead whose writes are not sent
  size_t reads_in_flight_ = 0;
  size_t peeked_ = 0;  // lines after the current one looked at by ReadAhead
  bool failed_ = false;
};

// The link's pipeline, when it has one and Verify is off: a read-back needs the link to itself.
ITVelkSMPipeline2* IngredientPipeline(SectionContext& context, bool verify);

}  // namespace velk

#endif  // VELKCONS_LOADER_INGREDIENT_INGREDIENT_PIPELINE_H_
