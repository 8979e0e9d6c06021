// The members of ITVelkSM (velksm_tlb.h), one row per name of the component's type library
// (velksm.idl), in its order: X(kind, Name, dispatch id). The links that forward every member
// (the trace, the adapters over COM, the COM object) write the rows out through this list, so
// that a member added here reaches all of them; velksm_idl_test.cc checks the IDL against it.
//
// The kind says which members the name has and the types that cross:
//   Text, Long, Bool      get_Name(T*) and set_Name(T) (propget and propput in the IDL), where T
//                         is std::u16string (BSTR), int32_t (long) or TOLEBOOL (VARIANT_BOOL);
//   TextIn, LongIn, BoolIn  set_Name alone;
//   TextOut               get_Name alone;
//   Action                Name();
//   Numbered              Name(int32_t number, int32_t* result);
//   Read                  Name(int32_t number, TOLEBOOL flag, int32_t* result);
//   ReadLayout, WriteLayout, TextOutAt  a form of their own (ReadLabelFormat, WriteLabelFormat,
//                         get_PLUTotalValue), which each link writes out by hand.
// A user defines one macro per kind and pastes the kind onto its prefix:
//   #define MY_MEMBER(kind, name, id) MY_##kind(name)
#ifndef VELKCONS_SCALELINK_VELKSM_METHODS_H_
#define VELKCONS_SCALELINK_VELKSM_METHODS_H_

#include <cstdint>
#include <string>

#include "scalelink/velksm_tlb.h"

#define VELK_SM_MEMBERS(X)             \
  X(TextIn, IPAddress, 1)              \
  X(BoolIn, Connected, 2)              \
  X(Numbered, RunCommand, 3)           \
  X(Action, ClearPLU, 4)               \
  X(Action, ClearText, 5)              \
  X(Action, ClearShopName, 6)          \
  X(LongIn, LineNumber, 7)             \
  X(Read, ReadPLU, 10)                 \
  X(Numbered, WritePLU, 11)            \
  X(Text, UnitPrice, 12)               \
  X(Text, EANData, 13)                 \
  X(Text, UsedByDate, 14)              \
  X(Text, PLUName, 15)                 \
  X(Bool, Weighed, 16)                 \
  X(Long, MGDepart, 17)                \
  X(Long, LabelFormat1, 18)            \
  X(Long, BarcodeFormat, 19)           \
  X(Text, TimePrint1, 20)              \
  X(Text, TimePrint2, 21)              \
  X(Text, Ingredient, 22)              \
  X(Long, Font, 23)                    \
  X(Read, ReadText, 30)                \
  X(Numbered, WriteText, 31)           \
  X(Text, Text, 32)                    \
  X(Long, TextLabel, 33)               \
  X(Read, ReadShopName, 40)            \
  X(Numbered, WriteShopName, 41)       \
  X(Text, ShopName, 42)                \
  X(Long, ShopLabel, 43)               \
  X(ReadLayout, ReadLabelFormat, 50)   \
  X(WriteLayout, WriteLabelFormat, 51) \
  X(Read, ReadNextPLUTotal, 60)        \
  X(TextOut, PLUTotalEAN, 61)          \
  X(TextOut, PLUTotalMG, 62)           \
  X(TextOut, PLUTotalDate, 63)         \
  X(TextOutAt, PLUTotalValue, 64)

// The declarations of the members of a row, for a class that overrides them all; the kinds
// of a form of their own declare nothing.
#define VELK_SM_DECLARE(kind, name, id) VELK_SM_DECLARE_##kind(name)
#define VELK_SM_DECLARE_GET(name, T) HRESULT get_##name(T* value) override;
#define VELK_SM_DECLARE_SET(name, T) HRESULT set_##name(T value) override;
#define VELK_SM_DECLARE_Text(name)          \
  VELK_SM_DECLARE_GET(name, std::u16string) \
  VELK_SM_DECLARE_SET(name, const std::u16string&)
#define VELK_SM_DECLARE_Long(name) \
  VELK_SM_DECLARE_GET(name, int32_t) VELK_SM_DECLARE_SET(name, int32_t)
#define VELK_SM_DECLARE_Bool(name) \
  VELK_SM_DECLARE_GET(name, TOLEBOOL) VELK_SM_DECLARE_SET(name, TOLEBOOL)
#define VELK_SM_DECLARE_TextIn(name) VELK_SM_DECLARE_SET(name, const std::u16string&)
#define VELK_SM_DECLARE_LongIn(name) VELK_SM_DECLARE_SET(name, int32_t)
#define VELK_SM_DECLARE_BoolIn(name) VELK_SM_DECLARE_SET(name, TOLEBOOL)
#define VELK_SM_DECLARE_TextOut(name) VELK_SM_DECLARE_GET(name, std::u16string)
#define VELK_SM_DECLARE_Action(name) HRESULT name() override;
#define VELK_SM_DECLARE_Numbered(name) HRESULT name(int32_t number, int32_t* result) override;
#define VELK_SM_DECLARE_Read(name) \
  HRESULT name(int32_t number, TOLEBOOL flag, int32_t* result) override;
#define VELK_SM_DECLARE_ReadLayout(name)
#define VELK_SM_DECLARE_WriteLayout(name)
#define VELK_SM_DECLARE_TextOutAt(name)

namespace velk {

// The rows as values, for what looks a member up by its name or checks the rows.
enum class MemberKind {
  kText,
  kLong,
  kBool,
  kTextIn,
  kLongIn,
  kBoolIn,
  kTextOut,
  kAction,
  kNumbered,
  kRead,
  kReadLayout,
  kWriteLayout,
  kTextOutAt,
};

struct LinkMember {
  const char* name;
  int32_t dispid;
  MemberKind kind;
};

#define VELK_SM_MEMBER_ROW(kind, name, id) LinkMember{#name, id, MemberKind::k##kind},
inline constexpr LinkMember kLinkMembers[] = {VELK_SM_MEMBERS(VELK_SM_MEMBER_ROW)};
#undef VELK_SM_MEMBER_ROW

}  // namespace velk

#endif  // VELKCONS_SCALELINK_VELKSM_METHODS_H_
