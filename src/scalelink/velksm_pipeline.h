// The scale link's pipeline: record writes sent without waiting for their answers, which are
// collected afterwards in the order the writes were sent. A link offers it through
// QueryInterface(IID_ITVelkSMPipeline); one that answers no is used write by write.
//
// While writes are in flight, only the pipeline's calls and the current record's setters and
// getters may be used, and a section collects everything in flight before it does anything
// else with the link.
//
// ITVelkSMPipeline2 (IID_ITVelkSMPipeline2) adds reads sent ahead and the writes of label texts
// and shop names; ITVelkSMPipeline3 (IID_ITVelkSMPipeline3, offered apart from the others: a
// link offers it only when its scale has chained writes) adds the writes of a chain;
// ITVelkSMTotalsStream (IID_ITVelkSMTotalsStream) lets ReadNextPLUTotal answer
// from totals that the scale sends many at a time.
#ifndef VELKCONS_SCALELINK_VELKSM_PIPELINE_H_
#define VELKCONS_SCALELINK_VELKSM_PIPELINE_H_

#include <cstdint>

#include "scalelink/velksm_tlb.h"

namespace velk {

constexpr GUID IID_ITVelkSMPipeline = {
    0x5e1c0a13, 0x7d2b, 0x4c3e, {0x9a, 0x41, 0x0b, 0x6f, 0x52, 0x11, 0xc0, 0x04}};

class ITVelkSMPipeline {
 public:
  // How many operations may be in flight at once, at least 2. A link that sizes its window
  // itself may give another number after each collect.
  virtual int32_t Window() = 0;
  // Sends the current PLU record as WritePLU(number) would, without waiting. A negative status
  // says that nothing was sent, with the link result in *result (as WritePLU gives it).
  virtual HRESULT SendWritePLU(int32_t number, int32_t* result) = 0;
  // Waits for the answer to the oldest write in flight (of any kind) and gives its record number
  // and what the write would have returned for it. When the link fails, every write whose
  // answer had not arrived fails with the same status and result, one per call: it may or may
  // not have been stored. kEUnexpected when no write is in flight.
  virtual HRESULT CollectWrite(int32_t* number, int32_t* result) = 0;

 protected:
  virtual ~ITVelkSMPipeline() = default;
};

constexpr GUID IID_ITVelkSMPipeline2 = {
    0x5e1c0a16, 0x7d2b, 0x4c3e, {0x9a, 0x41, 0x0b, 0x6f, 0x52, 0x11, 0xc0, 0x07}};

class ITVelkSMPipeline2 : public ITVelkSMPipeline {
 public:
  // Send ReadPLU, ReadText or ReadShopName of `number` without waiting; the read changes no
  // current record until it is collected. A negative status says that nothing was sent.
  virtual HRESULT SendReadPLU(int32_t number, int32_t* result) = 0;
  virtual HRESULT SendReadText(int32_t number, int32_t* result) = 0;
  virtual HRESULT SendReadShopName(int32_t number, int32_t* result) = 0;
  // Send the current label text or shop-name record as WriteText or WriteShopName would.
  virtual HRESULT SendWriteText(int32_t number, int32_t* result) = 0;
  virtual HRESULT SendWriteShopName(int32_t number, int32_t* result) = 0;
  // Waits for the answer to the oldest read in flight, loads what it delivered into the current
  // record of its kind exactly as the Read would have (or leaves that record undelivered), and
  // gives its number and what the Read would have returned. Reads and writes are collected each
  // in their own order; answers that arrive for the other kind are kept until collected.
  // kEUnexpected when no read is in flight.
  virtual HRESULT CollectRead(int32_t* number, int32_t* result) = 0;

 protected:
  ~ITVelkSMPipeline2() override = default;
};

constexpr GUID IID_ITVelkSMPipeline3 = {
    0x5e1c0a21, 0x7d2b, 0x4c3e, {0x9a, 0x41, 0x0b, 0x6f, 0x52, 0x11, 0xc0, 0x21}};

class ITVelkSMPipeline3 : public ITVelkSMPipeline2 {
 public:
  // Sends the current PLU record as SendWritePLU would, as a write of a chain: the scale stores
  // it only while no earlier write of the same chain on this connection was refused (a negative
  // result). A write behind a refusal changes nothing, and CollectWrite gives it status 0 and
  // kResultNotApplied, also when the link fails before its answer came. `first` (not 0): the
  // write begins a new chain; otherwise it joins the chain of the last chained write sent since
  // set_Connected, or begins one when there is none.
  virtual HRESULT SendWritePLUChained(int32_t number, TOLEBOOL first, int32_t* result) = 0;

 protected:
  ~ITVelkSMPipeline3() override = default;
};

constexpr GUID IID_ITVelkSMTotalsStream = {
    0x5e1c0a17, 0x7d2b, 0x4c3e, {0x9a, 0x41, 0x0b, 0x6f, 0x52, 0x11, 0xc0, 0x08}};

class ITVelkSMTotalsStream {
 public:
  // On: from now until the next set_Connected, ReadNextPLUTotal asks the scale for the totals of
  // many PLUs at once, from its after_plu on, and answers the following calls from them while
  // each asks for the PLU after the one it got; every call answers exactly what it would have
  // answered alone. Off: one request per call again.
  virtual HRESULT StreamTotals(TOLEBOOL on) = 0;

 protected:
  virtual ~ITVelkSMTotalsStream() = default;
};

// QueryInterface of a link with a pipeline: gives `first` for IID_ITVelkSMPipeline, `second`
// for IID_ITVelkSMPipeline2 and `stream` for IID_ITVelkSMTotalsStream, unless they are null (the
// link offers none now).
inline HRESULT OfferPipeline(const GUID& iid, ITVelkSMPipeline* first, ITVelkSMPipeline2* second,
                             ITVelkSMTotalsStream* stream, void** object) {
  if (object == nullptr) return kEPointer;
  *object = nullptr;
  if (iid == IID_ITVelkSMPipeline && first != nullptr) {
    *object = first;
  } else if (iid == IID_ITVelkSMPipeline2 && second != nullptr) {
    *object = second;
  } else if (iid == IID_ITVelkSMTotalsStream && stream != nullptr) {
    *object = stream;
  } else {
    return kENoInterface;
  }
  return kSOk;
}

}  // namespace velk

#endif  // VELKCONS_SCALELINK_VELKSM_PIPELINE_H_
