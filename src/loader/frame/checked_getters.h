// The getters of the scale link whose status goes to the failed-call reporter. Texts come back
// as the loader's 8-bit Windows-1251 text. After the operator's No a getter gives what the link
// left: empty text, false or 0. Once the operator ended the program (the reporter's ended()) a
// getter calls nothing and gives the empty value, so that the caller may look at the end after
// a group of getters: the link sees no call after the one that failed.
#ifndef VELKCONS_LOADER_FRAME_CHECKED_GETTERS_H_
#define VELKCONS_LOADER_FRAME_CHECKED_GETTERS_H_

#include <cstdint>
#include <string>

#include "loader/frame/failed_call_reporter.h"
#include "scalelink/velksm_tlb.h"

namespace velk {

class CheckedGetters {
 public:
  CheckedGetters(ITVelkSM& link, FailedCallReporter& reporter);

  std::string PLUName();
  std::string UnitPrice();
  std::string EANData();
  std::string UsedByDate();
  TOLEBOOL Weighed();
  int32_t MGDepart();
  int32_t LabelFormat1();
  int32_t BarcodeFormat();
  std::string Text();
  std::string ShopName();
  int32_t ShopLabel();
  std::string PLUTotalEAN();
  std::string PLUTotalMG();
  std::string PLUTotalDate();

 private:
  using TextGetter = HRESULT (ITVelkSM::*)(std::u16string*);
  using IntGetter = HRESULT (ITVelkSM::*)(int32_t*);
  std::string GetText(TextGetter getter, const char* expression, int line);
  int32_t GetInt(IntGetter getter, const char* expression, int line);

  ITVelkSM& link_;
  FailedCallReporter& reporter_;
};

}  // namespace velk

#endif  // VELKCONS_LOADER_FRAME_CHECKED_GETTERS_H_
