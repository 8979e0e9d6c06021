// The half of a scale link that never reaches the scale: the current PLU, label text, shop-name
// and totals records, their setters, getters and Clear operations, and the reference count.
// A concrete link adds the operations that talk to a scale (connect, Read, Write, commands).
//
// Multi-line fields (PLU name, ingredient, shop name) address the line chosen by set_LineNumber,
// from 1. set_Font gives the font of the selected line to the next text setter of a multi-line
// field or label text; get_Font answers the font of the selected line of the field that was
// addressed last. A getter answers a negative status while the scale has not delivered its
// record: after a failed Read of that kind, until the next Clear or successful Read.
#ifndef VELKCONS_SCALELINK_LOCAL_RECORD_LINK_H_
#define VELKCONS_SCALELINK_LOCAL_RECORD_LINK_H_

#include <cstdint>
#include <string>

#include "scalelink/records.h"
#include "scalelink/velksm_tlb.h"

namespace velk {

// Status of a getter whose record the scale did not deliver.
constexpr HRESULT kVelkNotDelivered = static_cast<HRESULT>(0x80040201u);
// Status of a line number, row or column outside its field.
constexpr HRESULT kVelkBadIndex = kEInvalidArg;

class LocalRecordLink : public ITVelkSM {
 public:
  HRESULT ClearPLU() override;
  HRESULT ClearText() override;
  HRESULT ClearShopName() override;
  HRESULT set_LineNumber(int32_t line) override;

  HRESULT get_UnitPrice(std::u16string* value) override;
  HRESULT set_UnitPrice(const std::u16string& value) override;
  HRESULT get_EANData(std::u16string* value) override;
  HRESULT set_EANData(const std::u16string& value) override;
  HRESULT get_UsedByDate(std::u16string* value) override;
  HRESULT set_UsedByDate(const std::u16string& value) override;
  HRESULT get_PLUName(std::u16string* value) override;
  HRESULT set_PLUName(const std::u16string& value) override;
  HRESULT get_Weighed(TOLEBOOL* value) override;
  HRESULT set_Weighed(TOLEBOOL value) override;
  HRESULT get_MGDepart(int32_t* value) override;
  HRESULT set_MGDepart(int32_t value) override;
  HRESULT get_LabelFormat1(int32_t* value) override;
  HRESULT set_LabelFormat1(int32_t value) override;
  HRESULT get_BarcodeFormat(int32_t* value) override;
  HRESULT set_BarcodeFormat(int32_t value) override;
  HRESULT set_TimePrint1(const std::u16string& value) override;
  HRESULT set_TimePrint2(const std::u16string& value) override;
  HRESULT set_Ingredient(const std::u16string& value) override;
  HRESULT get_TimePrint1(std::u16string* value) override;
  HRESULT get_TimePrint2(std::u16string* value) override;
  HRESULT get_Ingredient(std::u16string* value) override;
  HRESULT get_Font(int32_t* value) override;
  HRESULT set_Font(int32_t value) override;

  HRESULT get_Text(std::u16string* value) override;
  HRESULT set_Text(const std::u16string& value) override;
  HRESULT get_TextLabel(int32_t* value) override;
  HRESULT set_TextLabel(int32_t value) override;

  HRESULT get_ShopName(std::u16string* value) override;
  HRESULT set_ShopName(const std::u16string& value) override;
  HRESULT get_ShopLabel(int32_t* value) override;
  HRESULT set_ShopLabel(int32_t value) override;

  HRESULT get_PLUTotalEAN(std::u16string* value) override;
  HRESULT get_PLUTotalMG(std::u16string* value) override;
  HRESULT get_PLUTotalDate(std::u16string* value) override;
  HRESULT get_PLUTotalValue(int32_t i, int32_t j, std::u16string* value) override;

  uint32_t AddRef() override;
  uint32_t Release() override;

 protected:
  LocalRecordLink() = default;

  // For the operations that reach the scale: the record a Write sends, and the slot a Read
  // fills. After each Read, Load the record the scale delivered, or mark its kind Undelivered.
  enum class Kind { kPlu, kText, kShopName, kTotals };
  const PluRecord& plu() const { return plu_; }
  const TextRecord& text() const { return text_; }
  const ShopNameRecord& shop_name() const { return shop_name_; }
  void LoadPlu(const PluRecord& record);
  void LoadText(const TextRecord& record);
  void LoadShopName(const ShopNameRecord& record);
  void LoadTotals(const TotalsRecord& record);
  void Undelivered(Kind kind);

 private:
  enum class Field { kNone, kPluName, kIngredient, kText, kShopName };

  // The selected line as an index into a field of `lines` lines, or -1 when outside it.
  int LineIndex(int lines) const;
  void Address(Field field);
  // A getter of one line of a multi-line field: the selected line, once `field` is addressed.
  template <size_t N>
  HRESULT GetLine(Field field, bool delivered, const std::array<std::u16string, N>& lines,
                  std::u16string* value);

  PluRecord plu_;
  TextRecord text_;
  ShopNameRecord shop_name_;
  TotalsRecord totals_;
  bool plu_delivered_ = true;
  bool text_delivered_ = true;
  bool shop_name_delivered_ = true;
  bool totals_delivered_ = false;
  int32_t line_ = 1;
  bool font_pending_ = false;
  int32_t pending_font_ = 0;
  Field last_field_ = Field::kNone;
  uint32_t references_ = 1;
};

}  // namespace velk

#endif  // VELKCONS_SCALELINK_LOCAL_RECORD_LINK_H_
