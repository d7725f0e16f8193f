/*
 * Decides whether a plain scalar's text could be read as something other than a string. It checks
 * the YAML 1.2 core schema first, then YAML 1.1 forms: booleans such as yes and on, the null and
 * infinity spellings, number-shaped text and timestamps. The checks are broad: number-shaped text
 * need not be a valid number under either version. choose_scalar_style single-quotes any text that
 * passes.
 */
#include "node/frontmatter/yaml_lookalikes.h"

#include "node/frontmatter/yaml_core_schema.h"

namespace lorewood {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Exact, case-sensitive comparison with each word in turn.
bool is_one_of(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words)
    if (text == word) return true;
  return false;
}

// YAML 1.1 booleans, including the single letters of the 1.1 type repository.
bool is_yaml11_bool(std::string_view text) {
  return is_one_of(
      text, {"y",    "Y",    "yes",   "Yes",   "YES",   "n",  "N",  "no", "No",  "NO",  "true",
             "True", "TRUE", "false", "False", "FALSE", "on", "On", "ON", "off", "Off", "OFF"});
}

bool is_yaml11_special(std::string_view text) {
  return is_one_of(text, {"~", "null", "Null", "NULL", "<<", "=", ".inf", ".Inf", ".INF", "-.inf",
                          "-.Inf", "-.INF", "+.inf", "+.Inf", "+.INF", ".nan", ".NaN", ".NAN"});
}

// Text made only of the characters of 1.1 and 1.2 number forms (digits, sign,
// point, exponent, base prefixes, hex digits, underscores, base-60 colons),
// starting with a digit or a point after an optional sign.
bool is_number_like(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  // A sign alone, or empty text, is not number-like.
  if (i == text.size()) return false;
  // "1.5", ".5", "-0x1F" and "1:30" pass this start check; "." and "e5" fail it. Because hex
  // letters are allowed later, "12abc" also counts as number-like.
  if (!is_digit(text[i]) && !(text[i] == '.' && i + 1 < text.size() && is_digit(text[i + 1])))
    return false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    bool allowed = is_digit(c) || c == '.' || c == '_' || c == ':' || c == '+' || c == '-' ||
                   c == 'x' || c == 'X' || c == 'o' || c == 'O' || c == 'b' || c == 'B' ||
                   (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!allowed) return false;
  }
  return true;
}

// Matches `count` digits at `i` (a range when min < max) and advances.
bool digits(std::string_view text, std::size_t& i, std::size_t min, std::size_t max) {
  // Takes digits greedily, up to max, and succeeds when at least min were taken. On failure i is
  // not rewound, so callers either reset it or give up.
  std::size_t n = 0;
  while (i < text.size() && n < max && is_digit(text[i])) {
    ++i;
    ++n;
  }
  return n >= min;
}

bool literal(std::string_view text, std::size_t& i, char c) {
  if (i < text.size() && text[i] == c) {
    ++i;
    return true;
  }
  return false;
}

void blanks(std::string_view text, std::size_t& i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
}

// The YAML 1.1 timestamp forms: YYYY-MM-DD, or
// YYYY-M-D(T|t|blanks)H:MM:SS(.fraction)?(blanks*(Z|[-+]H(:MM)?))?
bool is_yaml11_timestamp(std::string_view text) {
  std::size_t i = 0;
  if (!digits(text, i, 4, 4) || !literal(text, i, '-')) return false;
  std::size_t date_start = i;
  // First tries the date-only form: two-digit month and day that must end the text. Otherwise it
  // restarts after the year's dash and tries the timestamp form, where month and day take one or
  // two digits.
  if (digits(text, i, 2, 2) && literal(text, i, '-') && digits(text, i, 2, 2) && i == text.size())
    return true;
  i = date_start;
  if (!digits(text, i, 1, 2) || !literal(text, i, '-') || !digits(text, i, 1, 2)) return false;
  // The date and time are joined by T, t, or at least one blank.
  if (!literal(text, i, 'T') && !literal(text, i, 't')) {
    std::size_t before = i;
    blanks(text, i);
    if (i == before) return false;
  }
  if (!digits(text, i, 1, 2) || !literal(text, i, ':') || !digits(text, i, 2, 2) ||
      !literal(text, i, ':') || !digits(text, i, 2, 2))
    return false;
  // A fraction of any length follows the point, even none.
  if (literal(text, i, '.')) digits(text, i, 0, text.size());
  if (i == text.size()) return true;
  blanks(text, i);
  // A Z zone must end the text.
  if (literal(text, i, 'Z')) return i == text.size();
  if (!literal(text, i, '-') && !literal(text, i, '+')) return false;
  if (!digits(text, i, 1, 2)) return false;
  // Zone minutes are optional, but a colon must be followed by two digits.
  if (literal(text, i, ':') && !digits(text, i, 2, 2)) return false;
  return i == text.size();
}

}  // namespace

bool plain_reads_as_non_string(std::string_view text) {
  // An empty plain scalar reads as null, so empty text never counts as a string.
  if (text.empty()) return true;
  // The core-schema resolution covers YAML 1.2's null, bool, int and float forms; the 1.1 checks
  // below catch what only libyaml's YAML 1.1 reading would treat as non-strings.
  if (resolve_core_scalar(text).has_value()) return true;
  return is_yaml11_bool(text) || is_yaml11_special(text) || is_number_like(text) ||
         is_yaml11_timestamp(text);
}

}  // namespace lorewood
