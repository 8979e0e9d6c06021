/*
 * Converts each kind of record to JSON text and back. ObjectWriter appends an object's text
 * directly, and the functions that return trees parse that same text, so the two forms can't drift
 * apart. ObjectReader goes the other way: it fills a record field by field, remembers the first
 * failure with its place and skips the fields after it, so that the converters can list their
 * fields without checking each one and ask for the outcome once, in Finish. A field added to a
 * record has to be added to both its writer and its reader.
 */
#include "sim/record_json.h"

#include <charconv>
#include <limits>
#include <string_view>

#include "platform/code_page.h"

namespace velk::sim {
namespace {

// Writes a record's JSON object straight into its text, key after key, byte for byte as the
// tree's dump() would: the store writes every record this way, without a tree to build and free
// (a tree costs several times as much per record). Each text is dumped by the library as a
// string value, so it is escaped exactly as a tree's dump escapes it.
class ObjectWriter {
 public:
  // The value has to hold a string from the start, because AppendText takes a reference to that
  // string and get_ref throws on another type.
  ObjectWriter() : text_(Json::string_t()) {
    out_.reserve(512);
    out_ += '{';
  }

  void Int(const char* key, int32_t value) {
    Key(key);
    AppendInt(value);
  }
  void Bool(const char* key, bool value) {
    Key(key);
    out_ += value ? "true" : "false";
  }
  void Text(const char* key, std::u16string_view text) {
    Key(key);
    AppendText(text);
  }
  template <size_t N>
  void Texts(const char* key, const std::array<std::u16string, N>& texts, size_t count = N) {
    Key(key);
    Array(count, [&](size_t i) { AppendText(texts[i]); });
  }
  template <size_t N>
  void Ints(const char* key, const std::array<int32_t, N>& values, size_t count = N) {
    Key(key);
    Array(count, [&](size_t i) { AppendInt(values[i]); });
  }
  // The totals values, row by row.
  void Table(const char* key,
             const std::array<std::array<std::u16string, kTotalsRows>, kTotalsRows>& rows) {
    Key(key);
    Array(rows.size(),
          [&](size_t i) { Array(rows[i].size(), [&](size_t j) { AppendText(rows[i][j]); }); });
  }

  // Moves the text out, so the writer is used up after this call.
  std::string Finish() {
    out_ += '}';
    return std::move(out_);
  }

 private:
  void Key(const char* key) {
    // The text starts with "{", so a length above 1 means that a field is already there and a
    // comma is due.
    if (out_.size() > 1) out_ += ',';
    out_ += '"';
    // Keys are copied without escaping, so they must be plain names with no quote, backslash or
    // control character.
    out_ += key;
    out_ += "\":";
  }

  // Calls `append_item` with each index from 0 up to `count` and puts the commas between; a count
  // of 0 gives "[]". Table nests one call inside another to write rows of cells.
  template <typename AppendItem>
  void Array(size_t count, AppendItem append_item) {
    out_ += '[';
    for (size_t i = 0; i < count; ++i) {
      if (i > 0) out_ += ',';
      append_item(i);
    }
    out_ += ']';
  }

  void AppendInt(int32_t value) {
    // The longest value, -2147483648, takes 11 characters, so the conversion always fits; to_chars
    // adds no terminator, hence the append by range.
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
  }

  // As UTF-8 in quotes, escaped by the library.
  void AppendText(std::u16string_view text) {
    std::string& utf8 = text_.get_ref<std::string&>();
    utf8.clear();
    AppendUtf16AsUtf8(text, &utf8);
    // Indent -1 gives the compact form, `false` leaves non-ASCII characters as UTF-8, and
    // `replace` puts U+FFFD in place of invalid UTF-8 where the default handler would throw.
    out_ += text_.dump(-1, ' ', false, Json::error_handler_t::replace);
  }

  std::string out_;
  Json text_;  // a string value, its buffer kept from text to text
};

// Parses without exceptions: text that is not JSON would come back as a discarded value.
Json Parsed(const std::string& text) { return Json::parse(text, nullptr, false); }

// Reads the fields of one JSON object, keeping the first failure with its place.
class ObjectReader {
 public:
  // Keeps a reference to `json`, which must outlive the reader. A value that is not an object
  // fails right here, and since Find returns nothing after a failure, no lookup is made on it.
  ObjectReader(const Json& json, const std::string& where) : json_(json), where_(where) {
    if (!json.is_object()) Fail("", "expected an object");
  }

  void Int(const char* key, int32_t* out, bool required = false) {
    // An absent optional field leaves `*out` as it was, which is how records keep their defaults.
    if (const Json* value = Find(key, required)) ReadInt(*value, key, out);
  }

  void Bool(const char* key, bool* out) {
    const Json* value = Find(key, false);
    if (value == nullptr) return;
    if (!value->is_boolean()) return Fail(key, "expected true or false");
    *out = value->get<bool>();
  }

  void Text(const char* key, std::u16string* out) {
    if (const Json* value = Find(key, false)) ReadText(*value, key, out);
  }

  template <size_t N>
  void Texts(const char* key, std::array<std::u16string, N>* out) {
    const Json* value = FindArray(key, N);
    if (value == nullptr) return;
    // An array shorter than N fills the first entries and leaves the rest alone: ["Milk"] sets
    // name[0] and nothing else. FindArray has already refused a longer one, so the index stays
    // inside `out`.
    for (size_t i = 0; i < value->size(); ++i) ReadText((*value)[i], key, &(*out)[i]);
  }

  template <size_t N>
  void Ints(const char* key, std::array<int32_t, N>* out) {
    const Json* value = FindArray(key, N);
    if (value == nullptr) return;
    for (size_t i = 0; i < value->size(); ++i) ReadInt((*value)[i], key, &(*out)[i]);
  }

  // The totals values: at most 5 rows of at most 5 texts.
  void Table(const char* key,
             std::array<std::array<std::u16string, kTotalsRows>, kTotalsRows>* out) {
    const Json* rows = FindArray(key, kTotalsRows);
    if (rows == nullptr) return;
    for (size_t i = 0; i < rows->size(); ++i) {
      const Json& row = (*rows)[i];
      // The size is checked before the cells are read, because `j` indexes a fixed row of
      // kTotalsRows texts.
      if (!row.is_array() || row.size() > kTotalsRows) {
        return Fail(key, "expected rows of at most " + std::to_string(kTotalsRows) + " texts");
      }
      for (size_t j = 0; j < row.size(); ++j) ReadText(row[j], key, &(*out)[i][j]);
    }
  }

  Status Finish() const { return error_.empty() ? Status() : Status::Invalid(error_); }

 private:
  // Builds messages such as "plus[3].name: expected a text"; an empty key leaves out the dot and
  // names the object itself. Later failures are dropped, so the message tells of the first field
  // in reading order.
  void Fail(const char* key, const std::string& message) {
    if (!error_.empty()) return;
    error_ = where_;
    if (*key != '\0') error_ += std::string(".") + key;
    error_ += ": " + message;
  }

  const Json* Find(const char* key, bool required) {
    // After a failure each further lookup finds nothing, so the remaining fields are skipped.
    if (!error_.empty()) return nullptr;
    auto it = json_.find(key);
    if (it == json_.end()) {
      if (required) Fail(key, "missing");
      return nullptr;
    }
    return &*it;
  }

  const Json* FindArray(const char* key, size_t max) {
    const Json* value = Find(key, false);
    // Absent and failed both come back as nullptr, so callers just stop; the difference is kept in
    // `error_`.
    if (value != nullptr && (!value->is_array() || value->size() > max)) {
      Fail(key, "expected an array of at most " + std::to_string(max) + " values");
      return nullptr;
    }
    return value;
  }

  void ReadInt(const Json& value, const char* key, int32_t* out) {
    if (!Int32FromJson(value, out)) Fail(key, "expected a signed 32-bit integer");
  }

  void ReadText(const Json& value, const char* key, std::u16string* out) {
    if (!value.is_string()) return Fail(key, "expected a text");
    // Converted before it is measured, since the limit counts UTF-16 units and not UTF-8 bytes: a
    // Cyrillic letter counts once, a character outside the basic plane twice.
    std::u16string text = Utf8ToUtf16(value.get_ref<const std::string&>());
    if (text.size() > kMaxFieldText) {
      return Fail(key, "text longer than " + std::to_string(kMaxFieldText) + " characters");
    }
    *out = std::move(text);
  }

  const Json& json_;
  std::string where_;
  std::string error_;
};

}  // namespace

// Fractional numbers are refused by type, so 1.5 fails, and so does 1.0. `*out` is written only
// when the value fits.
bool Int32FromJson(const Json& value, int32_t* out) {
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  // An unsigned value above the signed 64-bit range reads as negative through int64_t.
  bool fits = value.is_number_unsigned() ? value.get<uint64_t>() <= static_cast<uint64_t>(kMax)
              : value.is_number_integer()
                  ? value.get<int64_t>() >= kMin && value.get<int64_t>() <= kMax
                  : false;
  // In range by now, so neither the read as int64_t nor the cast can change the value.
  if (fits) *out = static_cast<int32_t>(value.get<int64_t>());
  return fits;
}

std::string PluJson(int32_t number, const PluRecord& plu) {
  // Drops trailing lines that have neither text nor font. With texts at 0 to 2 and a font at 5,
  // `lines` ends at 6; with nothing set it ends at 0 and both arrays are empty.
  size_t lines = plu.ingredient.size();
  while (lines > 0 && plu.ingredient[lines - 1].empty() && plu.ingredient_font[lines - 1] == 0) {
    --lines;
  }
  // The order of these calls is the order of the keys in the text, so moving one changes the
  // stored bytes.
  ObjectWriter w;
  w.Int("number", number);
  w.Texts("name", plu.name);
  w.Ints("name_font", plu.name_font);
  w.Text("unit_price", plu.unit_price);
  w.Bool("weighed", plu.weighed);
  w.Text("used_by_date", plu.used_by_date);
  w.Int("mg_depart", plu.mg_depart);
  w.Int("label_format", plu.label_format);
  w.Int("barcode_format", plu.barcode_format);
  w.Text("ean_data", plu.ean_data);
  w.Texts("time_print", plu.time_print);
  // Both arrays take the same count, so that each text keeps its font at the same index.
  w.Texts("ingredient", plu.ingredient, lines);
  w.Ints("ingredient_font", plu.ingredient_font, lines);
  return w.Finish();
}

std::string LabelFormatJson(int32_t number, const LabelLayout& layout) {
  ObjectWriter w;
  w.Int("number", number);
  w.Ints("layout", layout);
  return w.Finish();
}

std::string TextJson(int32_t number, const TextRecord& text) {
  ObjectWriter w;
  w.Int("number", number);
  w.Text("text", text.text);
  w.Int("font", text.font);
  w.Int("label", text.label);
  return w.Finish();
}

std::string ShopNameJson(int32_t number, const ShopNameRecord& shop) {
  ObjectWriter w;
  w.Int("number", number);
  w.Texts("name", shop.name);
  w.Ints("font", shop.font);
  w.Int("label", shop.label);
  return w.Finish();
}

// The number is written as "plu" from the record itself, where the other kinds get theirs as an
// argument.
std::string TotalsJson(const TotalsRecord& totals) {
  ObjectWriter w;
  w.Int("plu", totals.plu);
  w.Text("ean", totals.ean);
  w.Text("mg", totals.mg);
  w.Table("values", totals.values);
  w.Text("date", totals.date);
  return w.Finish();
}

Json PluToJson(int32_t number, const PluRecord& plu) { return Parsed(PluJson(number, plu)); }

Json LabelFormatToJson(int32_t number, const LabelLayout& layout) {
  return Parsed(LabelFormatJson(number, layout));
}

Json TextToJson(int32_t number, const TextRecord& text) { return Parsed(TextJson(number, text)); }

Json ShopNameToJson(int32_t number, const ShopNameRecord& shop) {
  return Parsed(ShopNameJson(number, shop));
}

Json TotalsToJson(const TotalsRecord& totals) { return Parsed(TotalsJson(totals)); }

// Fields are read straight into `*plu`, so those before a failure are already set. Pass a fresh
// record, since absent fields keep whatever it held.
Status PluFromJson(const Json& json, const std::string& where, int32_t* number, PluRecord* plu) {
  ObjectReader r(json, where);
  // The one required field, read first: an object without it is reported as missing its number,
  // whatever else is wrong with it.
  r.Int("number", number, true);
  r.Texts("name", &plu->name);
  r.Ints("name_font", &plu->name_font);
  r.Text("unit_price", &plu->unit_price);
  r.Bool("weighed", &plu->weighed);
  r.Text("used_by_date", &plu->used_by_date);
  r.Int("mg_depart", &plu->mg_depart);
  r.Int("label_format", &plu->label_format);
  r.Int("barcode_format", &plu->barcode_format);
  r.Text("ean_data", &plu->ean_data);
  r.Texts("time_print", &plu->time_print);
  r.Texts("ingredient", &plu->ingredient);
  r.Ints("ingredient_font", &plu->ingredient_font);
  return r.Finish();
}

Status LabelFormatFromJson(const Json& json, const std::string& where, int32_t* number,
                           LabelLayout* layout) {
  ObjectReader r(json, where);
  r.Int("number", number, true);
  r.Ints("layout", layout);
  return r.Finish();
}

Status TextFromJson(const Json& json, const std::string& where, int32_t* number, TextRecord* text) {
  ObjectReader r(json, where);
  r.Int("number", number, true);
  r.Text("text", &text->text);
  r.Int("font", &text->font);
  r.Int("label", &text->label);
  return r.Finish();
}

Status ShopNameFromJson(const Json& json, const std::string& where, int32_t* number,
                        ShopNameRecord* shop) {
  ObjectReader r(json, where);
  r.Int("number", number, true);
  r.Texts("name", &shop->name);
  r.Ints("font", &shop->font);
  r.Int("label", &shop->label);
  return r.Finish();
}

// Takes the required number from "plu" into the record. Whether it lies inside the scale's table
// is left to the caller.
Status TotalsFromJson(const Json& json, const std::string& where, TotalsRecord* totals) {
  ObjectReader r(json, where);
  r.Int("plu", &totals->plu, true);
  r.Text("ean", &totals->ean);
  r.Text("mg", &totals->mg);
  r.Table("values", &totals->values);
  r.Text("date", &totals->date);
  return r.Finish();
}

}  // namespace velk::sim
