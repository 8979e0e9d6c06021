// A scale link whose scale answers at once, inside the process: every call does what the
// network link does with its records (the request encoded, a stored answer decoded and loaded
// into the current record, the same reused buffers) but no socket is touched. Running a section
// over it measures the loader's work per record without the round trip.
#ifndef VELKCONS_BENCH_INSTANT_SCALE_LINK_H_
#define VELKCONS_BENCH_INSTANT_SCALE_LINK_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "scalelink/local_record_link.h"
#include "scalelink/protocol.h"

namespace velk::bench {

class InstantScaleLink : public LocalRecordLink {
 public:
  // ReadPLU delivers `plu` for every number; ReadNextPLUTotal hands out the totals of PLUs 1 to
  // `totals`, as the simulator would. Without `write_codec`, WritePLU answers at once without
  // building, encoding or decoding anything: what is left is the section's own work.
  InstantScaleLink(const PluRecord& plu, int32_t totals, bool write_codec = true);

  HRESULT set_IPAddress(const std::u16string&) override { return kSOk; }
  HRESULT set_Connected(TOLEBOOL) override { return kSOk; }
  HRESULT RunCommand(int32_t code, int32_t* result) override;
  HRESULT ReadPLU(int32_t number, TOLEBOOL flag, int32_t* result) override;
  HRESULT WritePLU(int32_t number, int32_t* result) override;
  HRESULT ReadText(int32_t number, TOLEBOOL flag, int32_t* result) override;
  HRESULT WriteText(int32_t number, int32_t* result) override;
  HRESULT ReadShopName(int32_t number, TOLEBOOL flag, int32_t* result) override;
  HRESULT WriteShopName(int32_t number, int32_t* result) override;
  HRESULT ReadLabelFormat(int32_t label, LabelLayout* layout, TOLEBOOL flag,
                          int32_t* result) override;
  HRESULT WriteLabelFormat(int32_t label, const LabelLayout& layout, int32_t* result) override;
  HRESULT ReadNextPLUTotal(int32_t after_plu, TOLEBOOL flag, int32_t* next) override;

 private:
  protocol::Request& NewRequest(protocol::Op op, int32_t number);
  // Encodes `request` as the link would, then decodes `answer_frame` into answer_.
  void Exchange(const protocol::Request& request, const std::string& answer_frame);
  HRESULT Result(protocol::Op op, int32_t number, int32_t* result);

  // By operation code: the answer "done" with nothing delivered.
  std::array<std::string, static_cast<size_t>(protocol::Op::kRunCommand) + 1> ok_answers_;
  bool write_codec_;
  std::string plu_answer_;
  std::vector<std::string> totals_answers_;  // index i: the answer for after_plu = i
  protocol::Request request_;
  protocol::Answer answer_;
  std::string sent_;
};

}  // namespace velk::bench

#endif  // VELKCONS_BENCH_INSTANT_SCALE_LINK_H_
