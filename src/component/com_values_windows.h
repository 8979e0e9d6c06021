// The values that cross the COM interfaces of the scale link, in both directions: texts as
// BSTRs, the label layout as a SAFEARRAY of 788 longs, identifiers as the system's GUIDs. What a
// foreign component gives back is judged here before it is taken: a layout that is not one
// dimension of exactly 788 longs is refused, a text longer than the wire allows is refused, and
// the system's words for a status or the thread's error information say why.
#ifndef VELKCONS_COMPONENT_COM_VALUES_WINDOWS_H_
#define VELKCONS_COMPONENT_COM_VALUES_WINDOWS_H_

#include <windows.h>
// After windows.h, which it needs.
#include <oleauto.h>

#include <string>

#include "platform/status.h"
#include "scalelink/velksm_tlb.h"

namespace velk {

// A BSTR owned by its holder. A null BSTR stands for the empty text.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const std::u16string& text);
  ~Bstr() { SysFreeString(value_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;

  BSTR get() const { return value_; }
  // For an out argument: frees the text held so far.
  BSTR* out();
  // Hands the BSTR over to the caller, who frees it.
  BSTR release();
  std::u16string text() const { return TextOf(value_); }

  static std::u16string TextOf(BSTR value);

 private:
  BSTR value_ = nullptr;
};

// A new SAFEARRAY of kLabelLayoutSize longs holding `layout`; null when out of memory.
SAFEARRAY* NewLayoutArray(const LabelLayout& layout);
// The layout a SAFEARRAY holds, unless it is not one dimension of exactly kLabelLayoutSize VT_I4
// values: then invalid, saying what is wrong, and nothing is written.
Status LayoutOfArray(SAFEARRAY* array, LabelLayout* layout);

// A text a component gave back is taken up to this many UTF-16 code units, as the TCP link
// bounds the texts of the wire; the reason of a refusal of a longer one.
std::string TextTooLong(size_t length);

// A system GUID as the link's own.
GUID LinkGuid(const ::GUID& id);

// The description of the thread's error information, which taking clears; empty when there is
// none.
std::string TakeComErrorText();

// The system's words for a status ("Class not registered"), or "status 0x80040154" when it has
// none.
std::string ComStatusText(::HRESULT status);

}  // namespace velk

#endif  // VELKCONS_COMPONENT_COM_VALUES_WINDOWS_H_
