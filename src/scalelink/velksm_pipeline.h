// The scale link's pipeline: record writes sent without waiting for their answers, which are
// collected afterwards in the order the writes were sent. A link offers it through
// QueryInterface(IID_ITVelkSMPipeline); one that answers no is used write by write.
//
// While writes are in flight, only SendWritePLU and CollectWrite may be called, and a section
// collects every write before it does anything else with the link.
#ifndef VELKCONS_SCALELINK_VELKSM_PIPELINE_H_
#define VELKCONS_SCALELINK_VELKSM_PIPELINE_H_

#include <cstdint>

#include "scalelink/velksm_tlb.h"

namespace velk {

constexpr GUID IID_ITVelkSMPipeline = {
    0x5e1c0a13, 0x7d2b, 0x4c3e, {0x9a, 0x41, 0x0b, 0x6f, 0x52, 0x11, 0xc0, 0x04}};

class ITVelkSMPipeline {
 public:
  // How many writes may be in flight at once (VELKSM_WINDOW), at least 2.
  virtual int32_t Window() = 0;
  // Sends the current PLU record as WritePLU(number) would, without waiting. A negative status
  // says that nothing was sent, with the link result in *result (as WritePLU gives it).
  virtual HRESULT SendWritePLU(int32_t number, int32_t* result) = 0;
  // Waits for the answer to the oldest write in flight and gives its PLU number and what
  // WritePLU would have returned for it. When the link fails, every write still in flight
  // fails with the same status and result, one per call: it may or may not have been stored.
  // kEUnexpected when no write is in flight.
  virtual HRESULT CollectWrite(int32_t* number, int32_t* result) = 0;

 protected:
  virtual ~ITVelkSMPipeline() = default;
};

// QueryInterface of a link with a pipeline: gives `pipeline` for IID_ITVelkSMPipeline, unless
// it is null (the link offers none now).
inline HRESULT OfferPipeline(const GUID& iid, ITVelkSMPipeline* pipeline, void** object) {
  if (object == nullptr) return kEPointer;
  *object = nullptr;
  if (!(iid == IID_ITVelkSMPipeline) || pipeline == nullptr) return kENoInterface;
  *object = pipeline;
  return kSOk;
}

}  // namespace velk

#endif  // VELKCONS_SCALELINK_VELKSM_PIPELINE_H_
