/*
 * Reads values over an ITVelkSM link and hands each call's status to a reporter, with the call's
 * text and source line. The macros build the public getters, which pass a member pointer to one
 * shared function per value type. Once the reporter has ended, the link is not called again and
 * getters return an empty or zero value.
 */
#include "loader/frame/checked_getters.h"

#include "platform/code_page.h"

namespace velk {

// The report names the call as the declarations spell it, with the value's type, and the line
// of the wrapper below.
#define VELK_TEXT_GETTER(Name)                                                             \
  std::string CheckedGetters::Name() {                                                     \
    return GetText(&ITVelkSM::get_##Name, "this->get_" #Name "((BSTR*)&Value)", __LINE__); \
  }
#define VELK_INT_GETTER(Name)                                                             \
  int32_t CheckedGetters::Name() {                                                        \
    return GetInt(&ITVelkSM::get_##Name, "this->get_" #Name "((long*)&Value)", __LINE__); \
  }

// Both are kept by reference and must outlive this object.
CheckedGetters::CheckedGetters(ITVelkSM& link, FailedCallReporter& reporter)
    : link_(link), reporter_(reporter) {}

// A skipped call still goes through Check, as kSOk. The text leaves as Windows-1251, not UTF-16.
std::string CheckedGetters::GetText(TextGetter getter, const char* expression, int line) {
  std::u16string value;
  HRESULT status = reporter_.ended() ? kSOk : (link_.*getter)(&value);
  reporter_.Check(status, expression, line);
  return Utf16ToCp1251(value);
}

int32_t CheckedGetters::GetInt(IntGetter getter, const char* expression, int line) {
  int32_t value = 0;
  HRESULT status = reporter_.ended() ? kSOk : (link_.*getter)(&value);
  reporter_.Check(status, expression, line);
  return value;
}

// __LINE__ becomes the line of each use, so moving these lines changes the reported numbers.
VELK_TEXT_GETTER(PLUName)
VELK_TEXT_GETTER(UnitPrice)
VELK_TEXT_GETTER(EANData)
VELK_TEXT_GETTER(UsedByDate)
VELK_INT_GETTER(MGDepart)
VELK_INT_GETTER(LabelFormat1)
VELK_INT_GETTER(BarcodeFormat)
VELK_TEXT_GETTER(Text)
VELK_TEXT_GETTER(ShopName)
VELK_INT_GETTER(ShopLabel)
VELK_TEXT_GETTER(PLUTotalEAN)
VELK_TEXT_GETTER(PLUTotalMG)
VELK_TEXT_GETTER(PLUTotalDate)

TOLEBOOL CheckedGetters::Weighed() {
  // Written out because neither shared function takes a TOLEBOOL.
  TOLEBOOL value = 0;
  HRESULT status = reporter_.ended() ? kSOk : link_.get_Weighed(&value);
  reporter_.Check(status, "this->get_Weighed((TOLEBOOL*)&Value)", __LINE__);
  return value;
}

#undef VELK_TEXT_GETTER
#undef VELK_INT_GETTER

}  // namespace velk
