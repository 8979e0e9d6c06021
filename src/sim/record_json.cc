#include "sim/record_json.h"

#include <limits>

#include "platform/code_page.h"

namespace velk::sim {
namespace {

Json TextJson(const std::u16string& text) { return Utf16ToUtf8(text); }

template <size_t N>
Json TextsJson(const std::array<std::u16string, N>& texts, size_t count = N) {
  Json out = Json::array();
  for (size_t i = 0; i < count; ++i) out.push_back(TextJson(texts[i]));
  return out;
}

template <size_t N>
Json IntsJson(const std::array<int32_t, N>& values, size_t count = N) {
  Json out = Json::array();
  for (size_t i = 0; i < count; ++i) out.push_back(values[i]);
  return out;
}

// Reads the fields of one JSON object, keeping the first failure with its place.
class ObjectReader {
 public:
  ObjectReader(const Json& json, const std::string& where) : json_(json), where_(where) {
    if (!json.is_object()) Fail("", "expected an object");
  }

  void Int(const char* key, int32_t* out, bool required = false) {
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
      if (!row.is_array() || row.size() > kTotalsRows) {
        return Fail(key, "expected rows of at most " + std::to_string(kTotalsRows) + " texts");
      }
      for (size_t j = 0; j < row.size(); ++j) ReadText(row[j], key, &(*out)[i][j]);
    }
  }

  bool Finish(std::string* error) {
    if (error_.empty()) return true;
    *error = error_;
    return false;
  }

 private:
  void Fail(const char* key, const std::string& message) {
    if (!error_.empty()) return;
    error_ = where_;
    if (*key != '\0') error_ += std::string(".") + key;
    error_ += ": " + message;
  }

  const Json* Find(const char* key, bool required) {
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

bool Int32FromJson(const Json& value, int32_t* out) {
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  // An unsigned value above the signed 64-bit range reads as negative through int64_t.
  bool fits = value.is_number_unsigned() ? value.get<uint64_t>() <= static_cast<uint64_t>(kMax)
              : value.is_number_integer()
                  ? value.get<int64_t>() >= kMin && value.get<int64_t>() <= kMax
                  : false;
  if (fits) *out = static_cast<int32_t>(value.get<int64_t>());
  return fits;
}

Json PluToJson(int32_t number, const PluRecord& plu) {
  size_t lines = plu.ingredient.size();
  while (lines > 0 && plu.ingredient[lines - 1].empty() && plu.ingredient_font[lines - 1] == 0) {
    --lines;
  }
  return Json{{"number", number},
              {"name", TextsJson(plu.name)},
              {"name_font", IntsJson(plu.name_font)},
              {"unit_price", TextJson(plu.unit_price)},
              {"weighed", plu.weighed},
              {"used_by_date", TextJson(plu.used_by_date)},
              {"mg_depart", plu.mg_depart},
              {"label_format", plu.label_format},
              {"barcode_format", plu.barcode_format},
              {"ean_data", TextJson(plu.ean_data)},
              {"time_print", TextsJson(plu.time_print)},
              {"ingredient", TextsJson(plu.ingredient, lines)},
              {"ingredient_font", IntsJson(plu.ingredient_font, lines)}};
}

Json LabelFormatToJson(int32_t number, const LabelLayout& layout) {
  return Json{{"number", number}, {"layout", IntsJson(layout)}};
}

Json TextToJson(int32_t number, const TextRecord& text) {
  return Json{{"number", number},
              {"text", TextJson(text.text)},
              {"font", text.font},
              {"label", text.label}};
}

Json ShopNameToJson(int32_t number, const ShopNameRecord& shop) {
  return Json{{"number", number},
              {"name", TextsJson(shop.name)},
              {"font", IntsJson(shop.font)},
              {"label", shop.label}};
}

Json TotalsToJson(const TotalsRecord& totals) {
  Json values = Json::array();
  for (const auto& row : totals.values) values.push_back(TextsJson(row));
  return Json{{"plu", totals.plu},
              {"ean", TextJson(totals.ean)},
              {"mg", TextJson(totals.mg)},
              {"values", values},
              {"date", TextJson(totals.date)}};
}

bool PluFromJson(const Json& json, const std::string& where, int32_t* number, PluRecord* plu,
                 std::string* error) {
  ObjectReader r(json, where);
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
  return r.Finish(error);
}

bool LabelFormatFromJson(const Json& json, const std::string& where, int32_t* number,
                         LabelLayout* layout, std::string* error) {
  ObjectReader r(json, where);
  r.Int("number", number, true);
  r.Ints("layout", layout);
  return r.Finish(error);
}

bool TextFromJson(const Json& json, const std::string& where, int32_t* number, TextRecord* text,
                  std::string* error) {
  ObjectReader r(json, where);
  r.Int("number", number, true);
  r.Text("text", &text->text);
  r.Int("font", &text->font);
  r.Int("label", &text->label);
  return r.Finish(error);
}

bool ShopNameFromJson(const Json& json, const std::string& where, int32_t* number,
                      ShopNameRecord* shop, std::string* error) {
  ObjectReader r(json, where);
  r.Int("number", number, true);
  r.Texts("name", &shop->name);
  r.Ints("font", &shop->font);
  r.Int("label", &shop->label);
  return r.Finish(error);
}

bool TotalsFromJson(const Json& json, const std::string& where, TotalsRecord* totals,
                    std::string* error) {
  ObjectReader r(json, where);
  r.Int("plu", &totals->plu, true);
  r.Text("ean", &totals->ean);
  r.Text("mg", &totals->mg);
  r.Table("values", &totals->values);
  r.Text("date", &totals->date);
  return r.Finish(error);
}

}  // namespace velk::sim
