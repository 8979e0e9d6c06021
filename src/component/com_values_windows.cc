/*
 * Converts between the COM side's values and the link's: BSTR and UTF-16 strings, SAFEARRAYs of
 * longs and label layouts, GUIDs, and status codes or error objects and text. A Bstr owns its
 * string until release gives it away. The array functions check the shape before they copy, since
 * the copy itself is a plain memory copy of a whole layout.
 */
#include "component/com_values_windows.h"

#include <cstring>
#include <new>

#include "platform/code_page.h"
#include "platform/wide_text.h"
#include "scalelink/records.h"
#include "scalelink/status_text.h"

namespace velk {

// The casts between OLECHAR and char16_t pointers in this file rest on this.
static_assert(sizeof(OLECHAR) == sizeof(char16_t), "BSTRs hold UTF-16");
static_assert(sizeof(long) == sizeof(int32_t), "a long of the interface is 32 bits");

Bstr::Bstr(const std::u16string& text) {
  // The length is passed along, so zero characters inside the text survive.
  value_ = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                             static_cast<UINT>(text.size()));
  if (value_ == nullptr) throw std::bad_alloc();
}

// For calls that write a BSTR through a pointer: the string held so far is freed first, as the
// callee would overwrite it.
BSTR* Bstr::out() {
  SysFreeString(value_);
  value_ = nullptr;
  return &value_;
}

// The caller now has to free the string; this object no longer holds it.
BSTR Bstr::release() {
  BSTR value = value_;
  value_ = nullptr;
  return value;
}

// By COM convention a null BSTR is an empty string. The length comes from the BSTR's prefix, not
// from a terminator.
std::u16string Bstr::TextOf(BSTR value) {
  if (value == nullptr) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(value), SysStringLen(value));
}

// The array belongs to the caller; null means that it could not be created or accessed.
SAFEARRAY* NewLayoutArray(const LabelLayout& layout) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, kLabelLayoutSize);
  if (array == nullptr) return nullptr;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) {
    SafeArrayDestroy(array);
    return nullptr;
  }
  std::memcpy(data, layout.data(), sizeof(layout));
  SafeArrayUnaccessData(array);
  return array;
}

// Writes to the layout only when every check has passed.
Status LayoutOfArray(SAFEARRAY* array, LabelLayout* layout) {
  std::string wrong;
  VARTYPE type = VT_EMPTY;
  LONG lower = 0;
  LONG upper = -1;
  if (array == nullptr) {
    wrong = "no array";
  } else if (SafeArrayGetDim(array) != 1) {
    // The dimensions come first because the bounds below are asked for dimension 1 alone.
    wrong = "an array of " + std::to_string(SafeArrayGetDim(array)) + " dimensions";
  } else if (FAILED(SafeArrayGetVartype(array, &type)) || type != VT_I4) {
    wrong = "an array of VARIANT type " + std::to_string(type) + ", not of longs";
  } else if (FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
             FAILED(SafeArrayGetUBound(array, 1, &upper)) ||
             static_cast<int64_t>(upper) - lower + 1 != kLabelLayoutSize) {
    // The count is worked out in 64 bits because bounds from -2147483648 to 2147483647 would
    // overflow a LONG. Any lower bound will do: 1 to N counts as N, just as 0 to N-1 does.
    wrong = "an array of " + std::to_string(static_cast<int64_t>(upper) - lower + 1) + " longs";
  }
  void* data = nullptr;
  if (wrong.empty() && FAILED(SafeArrayAccessData(array, &data))) wrong = "an array not readable";
  if (!wrong.empty()) {
    return Status::Invalid(wrong + " for a layout of " + std::to_string(kLabelLayoutSize) +
                           " longs");
  }
  std::memcpy(layout->data(), data, sizeof(*layout));
  SafeArrayUnaccessData(array);
  return Status();
}

std::string TextTooLong(size_t length) {
  return "a text of " + std::to_string(length) + " code units; at most " +
         std::to_string(kMaxFieldText) + " are taken";
}

GUID LinkGuid(const ::GUID& id) {
  GUID link{static_cast<uint32_t>(id.Data1), id.Data2, id.Data3, {}};
  std::memcpy(link.data4.data(), id.Data4, sizeof(id.Data4));
  return link;
}

std::string TakeComErrorText() {
  IErrorInfo* info = nullptr;
  // GetErrorInfo also clears the thread's error object, so a second call in a row returns an empty
  // text.
  if (GetErrorInfo(0, &info) != S_OK || info == nullptr) return {};
  Bstr description;
  info->GetDescription(description.out());
  info->Release();
  return Utf16ToUtf8(description.text());
}

std::string ComStatusText(::HRESULT status) {
  std::string text = WindowsErrorText(static_cast<unsigned long>(status));
  // Depends on the exact opening words of WindowsErrorText's result; a text that starts with them
  // is replaced by the status in hexadecimal.
  if (text.rfind("Windows error ", 0) == 0) text = "status " + StatusHex(status);
  return text;
}

}  // namespace velk
