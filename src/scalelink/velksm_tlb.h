// The scale-link component: the interface through which the loader talks to a scale, its
// identifiers, and the types that cross it.
//
// Every operation returns a signed 32-bit status (negative = failure). Result and value
// arguments are out parameters. Wide text is UTF-16; booleans cross as -1 (true) and 0 (false).
#ifndef VELKCONS_SCALELINK_VELKSM_TLB_H_
#define VELKCONS_SCALELINK_VELKSM_TLB_H_

#include <array>
#include <cstdint>
#include <string>

namespace velk {

using HRESULT = int32_t;
using TOLEBOOL = int16_t;

constexpr TOLEBOOL kOleTrue = -1;
constexpr TOLEBOOL kOleFalse = 0;

constexpr TOLEBOOL ToOleBool(bool value) { return value ? kOleTrue : kOleFalse; }

// Common statuses, with the values the platform gives them.
constexpr HRESULT kSOk = 0;
constexpr HRESULT kSFalse = 1;
constexpr HRESULT kENotImpl = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT kENoInterface = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT kEPointer = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT kEFail = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT kEUnexpected = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT kEOutOfMemory = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT kEInvalidArg = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT kClassNotRegistered = static_cast<HRESULT>(0x80040154u);

// A 128-bit class, interface or library identifier.
struct GUID {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  std::array<uint8_t, 8> data4;

  friend bool operator==(const GUID&, const GUID&) = default;
};

// Our own identifier values; they name nothing outside this system.
constexpr GUID LIBID_VelkSM = {
    0x5e1c0a10, 0x7d2b, 0x4c3e, {0x9a, 0x41, 0x0b, 0x6f, 0x52, 0x11, 0xc0, 0x01}};
constexpr GUID IID_ITVelkSM = {
    0x5e1c0a11, 0x7d2b, 0x4c3e, {0x9a, 0x41, 0x0b, 0x6f, 0x52, 0x11, 0xc0, 0x02}};
constexpr GUID CLSID_TVelkSM = {
    0x5e1c0a12, 0x7d2b, 0x4c3e, {0x9a, 0x41, 0x0b, 0x6f, 0x52, 0x11, 0xc0, 0x03}};

// The label layout record: 788 signed 32-bit integers that pass unchanged between a label
// format file and the scale.
constexpr int kLabelLayoutSize = 788;
using LabelLayout = std::array<int32_t, kLabelLayoutSize>;

// Bounds of the scale's records, shared by the link, its codec and the simulator.
constexpr int kNameLines = 3;         // PLU name and shop-name lines
constexpr int kIngredientLines = 11;  // ingredient lines of a PLU
constexpr int kTotalsRows = 5;        // get_PLUTotalValue(i, j): 0 <= i, j < 5
constexpr int kLabelTexts = 20;       // label text records 1..20

// velksm_methods.h lists these members, all but AddRef, Release and QueryInterface, for the
// links that only forward them; a member added here goes there too, and into velksm.idl.
class ITVelkSM {
 public:
  // The link to one scale.
  virtual HRESULT set_IPAddress(const std::u16string& address) = 0;
  virtual HRESULT set_Connected(TOLEBOOL connected) = 0;
  virtual HRESULT RunCommand(int32_t code, int32_t* result) = 0;

  // The current records.
  virtual HRESULT ClearPLU() = 0;
  virtual HRESULT ClearText() = 0;
  virtual HRESULT ClearShopName() = 0;
  virtual HRESULT set_LineNumber(int32_t line) = 0;

  // PLU records.
  virtual HRESULT ReadPLU(int32_t number, TOLEBOOL flag, int32_t* result) = 0;
  virtual HRESULT WritePLU(int32_t number, int32_t* result) = 0;
  virtual HRESULT get_UnitPrice(std::u16string* value) = 0;
  virtual HRESULT set_UnitPrice(const std::u16string& value) = 0;
  virtual HRESULT get_EANData(std::u16string* value) = 0;
  virtual HRESULT set_EANData(const std::u16string& value) = 0;
  virtual HRESULT get_UsedByDate(std::u16string* value) = 0;
  virtual HRESULT set_UsedByDate(const std::u16string& value) = 0;
  virtual HRESULT get_PLUName(std::u16string* value) = 0;
  virtual HRESULT set_PLUName(const std::u16string& value) = 0;
  virtual HRESULT get_Weighed(TOLEBOOL* value) = 0;
  virtual HRESULT set_Weighed(TOLEBOOL value) = 0;
  virtual HRESULT get_MGDepart(int32_t* value) = 0;
  virtual HRESULT set_MGDepart(int32_t value) = 0;
  virtual HRESULT get_LabelFormat1(int32_t* value) = 0;
  virtual HRESULT set_LabelFormat1(int32_t value) = 0;
  virtual HRESULT get_BarcodeFormat(int32_t* value) = 0;
  virtual HRESULT set_BarcodeFormat(int32_t value) = 0;
  virtual HRESULT set_TimePrint1(const std::u16string& value) = 0;
  virtual HRESULT set_TimePrint2(const std::u16string& value) = 0;
  virtual HRESULT set_Ingredient(const std::u16string& value) = 0;
  // Read back what the three setters above set, for checking a written record.
  virtual HRESULT get_TimePrint1(std::u16string* value) = 0;
  virtual HRESULT get_TimePrint2(std::u16string* value) = 0;
  virtual HRESULT get_Ingredient(std::u16string* value) = 0;
  // The font of the selected line of the record last addressed (PLU name, ingredient, label
  // text or shop name).
  virtual HRESULT get_Font(int32_t* value) = 0;
  virtual HRESULT set_Font(int32_t value) = 0;

  // Label text records.
  virtual HRESULT ReadText(int32_t number, TOLEBOOL flag, int32_t* result) = 0;
  virtual HRESULT WriteText(int32_t number, int32_t* result) = 0;
  virtual HRESULT get_Text(std::u16string* value) = 0;
  virtual HRESULT set_Text(const std::u16string& value) = 0;
  virtual HRESULT get_TextLabel(int32_t* value) = 0;
  virtual HRESULT set_TextLabel(int32_t value) = 0;

  // Shop-name records.
  virtual HRESULT ReadShopName(int32_t number, TOLEBOOL flag, int32_t* result) = 0;
  virtual HRESULT WriteShopName(int32_t number, int32_t* result) = 0;
  virtual HRESULT get_ShopName(std::u16string* value) = 0;
  virtual HRESULT set_ShopName(const std::u16string& value) = 0;
  virtual HRESULT get_ShopLabel(int32_t* value) = 0;
  virtual HRESULT set_ShopLabel(int32_t value) = 0;

  // Label formats.
  virtual HRESULT ReadLabelFormat(int32_t label, LabelLayout* layout, TOLEBOOL flag,
                                  int32_t* result) = 0;
  virtual HRESULT WriteLabelFormat(int32_t label, const LabelLayout& layout, int32_t* result) = 0;

  // PLU totals.
  virtual HRESULT ReadNextPLUTotal(int32_t after_plu, TOLEBOOL flag, int32_t* next) = 0;
  virtual HRESULT get_PLUTotalEAN(std::u16string* value) = 0;
  virtual HRESULT get_PLUTotalMG(std::u16string* value) = 0;
  virtual HRESULT get_PLUTotalDate(std::u16string* value) = 0;
  virtual HRESULT get_PLUTotalValue(int32_t i, int32_t j, std::u16string* value) = 0;

  // The instance's references: a new instance has one; it deletes itself with the last.
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

  // Another interface of the same instance (velksm_pipeline.h): *object is set, or null with
  // kENoInterface, the answer of a link that has no other. The pointer shares the instance's
  // references: it is never released on its own.
  virtual HRESULT QueryInterface(const GUID& iid, void** object) {
    (void)iid;
    if (object == nullptr) return kEPointer;
    *object = nullptr;
    return kENoInterface;
  }

 protected:
  virtual ~ITVelkSM() = default;
};

}  // namespace velk

#endif  // VELKCONS_SCALELINK_VELKSM_TLB_H_
