/*
 * Maps a Windows language identifier to the ISO 639 codes and ISO 3166 country that XKB's layout
 * lists use. It does this through two tables: primary languages, keyed by the identifier's low ten
 * bits, and whole identifiers, keyed by all sixteen bits.
 */
#include "tools/layout/xkb_languages.h"

namespace layout_tools {
namespace {

// Primary languages: the low ten bits of a language identifier.
struct Primary {
  uint16_t id;
  const char* iso639;
  const char* brief;
};

// Thirty primary languages; any other makes LanguageOf return false.
constexpr Primary kPrimaries[] = {
    {0x01, "ara", "ar"}, {0x02, "bul", "bg"}, {0x05, "ces", "cs"}, {0x06, "dan", "da"},
    {0x07, "deu", "de"}, {0x08, "ell", "el"}, {0x09, "eng", "en"}, {0x0A, "spa", "es"},
    {0x0B, "fin", "fi"}, {0x0C, "fra", "fr"}, {0x0D, "heb", "he"}, {0x0E, "hun", "hu"},
    {0x0F, "isl", "is"}, {0x10, "ita", "it"}, {0x13, "nld", "nl"}, {0x14, "nor", "no"},
    {0x15, "pol", "pl"}, {0x16, "por", "pt"}, {0x18, "ron", "ro"}, {0x19, "rus", "ru"},
    {0x1A, "hrv", "hr"}, {0x1B, "slk", "sk"}, {0x1D, "swe", "sv"}, {0x1F, "tur", "tr"},
    {0x22, "ukr", "uk"}, {0x23, "bel", "be"}, {0x24, "slv", "sl"}, {0x25, "est", "et"},
    {0x26, "lav", "lv"}, {0x27, "lit", "lt"},
};

// Whole identifiers: a language as spoken in a country.
struct Country {
  uint16_t id;
  const char* country;
};

// The ids are distinct, but several may share a country, as 0x040A and 0x0C0A both give ES; a
// known language whose whole identifier is missing here gets no country.
constexpr Country kCountries[] = {
    {0x0401, "SA"}, {0x0402, "BG"}, {0x0405, "CZ"}, {0x0406, "DK"}, {0x0407, "DE"}, {0x0807, "CH"},
    {0x0C07, "AT"}, {0x0408, "GR"}, {0x0409, "US"}, {0x0809, "GB"}, {0x0C09, "AU"}, {0x1009, "CA"},
    {0x1809, "IE"}, {0x040A, "ES"}, {0x080A, "MX"}, {0x0C0A, "ES"}, {0x040B, "FI"}, {0x040C, "FR"},
    {0x080C, "BE"}, {0x0C0C, "CA"}, {0x100C, "CH"}, {0x040D, "IL"}, {0x040E, "HU"}, {0x040F, "IS"},
    {0x0410, "IT"}, {0x0810, "CH"}, {0x0413, "NL"}, {0x0813, "BE"}, {0x0414, "NO"}, {0x0814, "NO"},
    {0x0415, "PL"}, {0x0416, "BR"}, {0x0816, "PT"}, {0x0418, "RO"}, {0x0419, "RU"}, {0x041A, "HR"},
    {0x041B, "SK"}, {0x041D, "SE"}, {0x081D, "FI"}, {0x041F, "TR"}, {0x0422, "UA"}, {0x0423, "BY"},
    {0x0424, "SI"}, {0x0425, "EE"}, {0x0426, "LV"}, {0x0427, "LT"},
};

}  // namespace

bool LanguageOf(uint16_t language_id, XkbLanguage* language) {
  // 0x0C09 & 0x03FF = 0x09, which is English; the whole 0x0C09 then gives country AU.
  const uint16_t primary = language_id & 0x03FF;
  for (const Primary& row : kPrimaries) {
    if (row.id != primary) continue;
    *language = {row.iso639, row.brief, ""};
    for (const Country& country : kCountries) {
      // The loop does not break, but the ids are distinct, so at most one row matches.
      if (country.id == language_id) language->country = country.country;
    }
    return true;
  }
  return false;
}

}  // namespace layout_tools
