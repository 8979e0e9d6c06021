// Verify=Yes: a record the scale acknowledged is read back and every field that was set on it
// is compared with what the scale now holds, so that a scale that stores something else than
// it was sent is noticed before the shop prints labels with it. The comparison of each kind of
// record (and the getters that take a record from the link) stand here once; `--diff` compares
// with them too, naming its records its own way.
#ifndef VELKCONS_LOADER_FRAME_READ_BACK_H_
#define VELKCONS_LOADER_FRAME_READ_BACK_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "loader/frame/data_file.h"
#include "loader/frame/section_context.h"
#include "scalelink/records.h"
#include "scalelink/velksm_tlb.h"

namespace velk {

// A field that read back other than it was sent; values as standard error shows them (texts
// UTF-8 in double quotes).
struct FieldMismatch {
  std::string field;  // "unit price", "ingredient line 2"
  std::string sent;
  std::string read_back;
};

// The PLU record as WritePLU sends it: every field, those that the section did not set as
// ClearPLU leaves them (empty texts, 0), since the write carries them all and a scale can
// corrupt an empty line or a 0 as well as any other value.
using SentPlu = PluRecord;

// What a PrintLabel Write sent: the layout, the label texts written (by record number) and the
// shop-name record, when written.
struct SentText {
  int32_t number;
  std::u16string text;
  int32_t font;
};
struct SentShopName {
  int32_t number = 0;
  std::array<std::optional<std::u16string>, kNameLines> names;  // the lines set
  std::array<int32_t, kNameLines> fonts{};
};
struct SentLabel {
  LabelLayout layout{};
  std::vector<SentText> texts;
  std::optional<SentShopName> shop_name;
};

// The outcome of reading a record back: whether it could be read, and which fields differ.
struct ReadBack {
  bool read = false;
  std::string why_not;  // when not read: the transfer's outcome
  std::vector<FieldMismatch> mismatches;
};

// The link's current PLU record, every field through its getters.
PluRecord TakeCurrentPlu(ITVelkSM& link);

// The link's current text record (line 1, its font and its label) and shop-name record (every
// line with its font, and its label), through the getters.
TextRecord TakeCurrentText(ITVelkSM& link);
ShopNameRecord TakeCurrentShopName(ITVelkSM& link);

// Every field of `sent` that `held` holds otherwise, in the record's order.
std::vector<FieldMismatch> ComparePlu(const PluRecord& sent, const PluRecord& held);

// As ComparePlu for a text record. `record` names it in each field ("text 3": "text 3",
// "font of text 3", "label of text 3"); empty, the fields go bare ("text", "font", "label").
std::vector<FieldMismatch> CompareText(const TextRecord& sent, const TextRecord& held,
                                       const std::string& record);

// As ComparePlu for a shop-name record: the lines that `compared` marks ("<line_name> 2",
// "font of <line_name> 2"), then the label ("shop label").
std::vector<FieldMismatch> CompareShopName(const ShopNameRecord& sent, const ShopNameRecord& held,
                                           const std::string& line_name,
                                           const std::array<bool, kNameLines>& compared);

// As ComparePlu for a label format's layout ("layout value 5").
std::vector<FieldMismatch> CompareLayout(const LabelLayout& sent, const LabelLayout& held);

// Reads PLU `number` into the link's current record and compares each of its fields with `sent`.
// A failed read's why_not names the reason `reasons` kept (transfer_outcome.h).
ReadBack ReadBackPlu(ITVelkSM& link, StreamDiagnostics* reasons, int32_t number,
                     const SentPlu& sent);

// Reads label format `label_number`, the texts and the shop name of `sent` back and compares
// them; `records` gets how many records were read back. As ReadBackPlu for a failed read.
ReadBack ReadBackLabel(ITVelkSM& link, StreamDiagnostics* reasons, int32_t label_number,
                       const SentLabel& sent, int64_t* records);

// Collects the differences between values sent and read back.
class FieldComparison {
 public:
  void Text(std::string field, const std::u16string& sent, const std::u16string& read_back);
  void Number(std::string field, int64_t sent, int64_t read_back);
  std::vector<FieldMismatch> Take() { return std::move(mismatches_); }

 private:
  std::vector<FieldMismatch> mismatches_;
};

// "ingredient line 2: sent "Salt", read back "~alt"".
std::string DescribeMismatch(const FieldMismatch& mismatch);

// Verify=Yes for an upload: reads the record of the file's current line back, names each field
// that differs on standard error ("<file> line <n>: PLU <plu> reads back other than written:
// <mismatch>") and counts it in the section's result. A record that cannot be read back counts
// as one mismatch.
void VerifyUploadedPlu(SectionContext& context, DataFile& file, int32_t number,
                       const SentPlu& sent);

}  // namespace velk

#endif  // VELKCONS_LOADER_FRAME_READ_BACK_H_
