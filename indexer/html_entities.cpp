// The entity table, sorted once for a binary search.
#include "indexer/html_entities.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// Turns the name of an HTML character entity into its table entry, which carries the code point.
// The names come from compact tables: in the Latin-1 and Greek ones a name's place gives its code
// point, in the last one each name brings its own. The first lookup merges them all into one
// vector sorted by name, and each lookup after that is a binary search in it. The vector is not
// changed once built, so the entries handed out stay valid until the program ends.
struct named_entity {
  std::string_view name;
  char32_t code_point;
};

// Latin-1's names, in the order of their code points from U+00A0. These are
// also the names browsers still read without the closing ';'.
constexpr std::string_view latin1_names[] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
// The 96 names must cover U+00A0 to U+00FF without a hole, because the code point is 0xA0 plus the
// index: "copy" at index 9 gives U+00A9. This catches a missing or extra name, but not two that
// are swapped.
static_assert(std::size(latin1_names) == 96);

// Greek letters from U+0391 (capitals, "" for the gap at U+03A2) and from
// U+03B1 (small, where the gap is final sigma).
constexpr std::string_view greek_capital_names[] = {
    "Alpha", "Beta",    "Gamma", "Delta", "Epsilon", "Zeta",  "Eta", "Theta",   "Iota", "Kappa", "Lambda", "Mu",   "Nu",
    "Xi",    "Omicron", "Pi",    "Rho",   "",        "Sigma", "Tau", "Upsilon", "Phi",  "Chi",   "Psi",    "Omega"};
// Must stay as long as greek_capital_names, since one index walks both tables.
constexpr std::string_view greek_small_names[] = {
    "alpha", "beta",    "gamma", "delta", "epsilon", "zeta",  "eta", "theta",   "iota", "kappa", "lambda", "mu",   "nu",
    "xi",    "omicron", "pi",    "rho",   "sigmaf",  "sigma", "tau", "upsilon", "phi",  "chi",   "psi",    "omega"};

// These code points do not form a run that an index could give, so each is written out. The order
// of the rows does not matter, as the merged table is sorted.
constexpr named_entity other_entities[] = {
    {"quot", 0x22},     {"amp", 0x26},      {"apos", 0x27},      {"lt", 0x3C},        {"gt", 0x3E},
    {"OElig", 0x152},   {"oelig", 0x153},   {"Scaron", 0x160},   {"scaron", 0x161},   {"Yuml", 0x178},
    {"fnof", 0x192},    {"circ", 0x2C6},    {"tilde", 0x2DC},    {"thetasym", 0x3D1}, {"upsih", 0x3D2},
    {"piv", 0x3D6},     {"ensp", 0x2002},   {"emsp", 0x2003},    {"thinsp", 0x2009},  {"zwnj", 0x200C},
    {"zwj", 0x200D},    {"lrm", 0x200E},    {"rlm", 0x200F},     {"ndash", 0x2013},   {"mdash", 0x2014},
    {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"sbquo", 0x201A},   {"ldquo", 0x201C},   {"rdquo", 0x201D},
    {"bdquo", 0x201E},  {"dagger", 0x2020}, {"Dagger", 0x2021},  {"bull", 0x2022},    {"hellip", 0x2026},
    {"permil", 0x2030}, {"prime", 0x2032},  {"Prime", 0x2033},   {"lsaquo", 0x2039},  {"rsaquo", 0x203A},
    {"oline", 0x203E},  {"frasl", 0x2044},  {"euro", 0x20AC},    {"image", 0x2111},   {"weierp", 0x2118},
    {"real", 0x211C},   {"trade", 0x2122},  {"alefsym", 0x2135}, {"larr", 0x2190},    {"uarr", 0x2191},
    {"rarr", 0x2192},   {"darr", 0x2193},   {"harr", 0x2194},    {"crarr", 0x21B5},   {"lArr", 0x21D0},
    {"uArr", 0x21D1},   {"rArr", 0x21D2},   {"dArr", 0x21D3},    {"hArr", 0x21D4},    {"forall", 0x2200},
    {"part", 0x2202},   {"exist", 0x2203},  {"empty", 0x2205},   {"nabla", 0x2207},   {"isin", 0x2208},
    {"notin", 0x2209},  {"ni", 0x220B},     {"prod", 0x220F},    {"sum", 0x2211},     {"minus", 0x2212},
    {"lowast", 0x2217}, {"radic", 0x221A},  {"prop", 0x221D},    {"infin", 0x221E},   {"ang", 0x2220},
    {"and", 0x2227},    {"or", 0x2228},     {"cap", 0x2229},     {"cup", 0x222A},     {"int", 0x222B},
    {"there4", 0x2234}, {"sim", 0x223C},    {"cong", 0x2245},    {"asymp", 0x2248},   {"ne", 0x2260},
    {"equiv", 0x2261},  {"le", 0x2264},     {"ge", 0x2265},      {"sub", 0x2282},     {"sup", 0x2283},
    {"nsub", 0x2284},   {"sube", 0x2286},   {"supe", 0x2287},    {"oplus", 0x2295},   {"otimes", 0x2297},
    {"perp", 0x22A5},   {"sdot", 0x22C5},   {"lceil", 0x2308},   {"rceil", 0x2309},   {"lfloor", 0x230A},
    {"rfloor", 0x230B}, {"lang", 0x27E8},   {"rang", 0x27E9},    {"loz", 0x25CA},     {"spades", 0x2660},
    {"clubs", 0x2663},  {"hearts", 0x2665}, {"diams", 0x2666},
};

// Every name above, sorted for a binary search; built once.
const std::vector<entity_entry>& entity_entries() {
  // A function-local static is filled on the first call, and the language makes other threads wait
  // until that is done. The entries' names view string literals, so they outlive the table.
  static const std::vector<entity_entry> entries = [] {
    std::vector<entity_entry> all;
    for (std::size_t i = 0; i < std::size(latin1_names); ++i)
      all.push_back({latin1_names[i], static_cast<char32_t>(0xA0 + i), true});
    // One index serves both cases, whose code points lie 0x20 apart: index 24 gives "Omega" U+03A9
    // and "omega" U+03C9.
    for (std::size_t i = 0; i < std::size(greek_small_names); ++i) {
      // Index 17 has no capital (0x391 + 17 = U+03A2). Adding it would put an empty name in the
      // table, which a lookup of an empty name would then find.
      if (!greek_capital_names[i].empty())
        all.push_back({greek_capital_names[i], static_cast<char32_t>(0x391 + i), false});
      all.push_back({greek_small_names[i], static_cast<char32_t>(0x3B1 + i), false});
    }
    for (const named_entity& e : other_entities) all.push_back({e.name, e.code_point, e.code_point < 0x80});
    // The order is by character value, so capitals come before small letters. find_entity must
    // search with this same comparison.
    std::sort(all.begin(), all.end(), [](const entity_entry& a, const entity_entry& b) { return a.name < b.name; });
    return all;
  }();
  return entries;
}

}  // namespace

// Letter case counts, as "Dagger" and "dagger" are different characters. The name is compared
// whole, so it has to come without the '&' and the ';'. The caller does not own the entry it gets.
const entity_entry* find_entity(std::string_view name) {
  const std::vector<entity_entry>& entries = entity_entries();
  const auto it = std::lower_bound(entries.begin(), entries.end(), name,
                                   [](const entity_entry& e, std::string_view n) { return e.name < n; });
  // lower_bound stops at the first name not below the one asked for, which may be a different one:
  // "alph" stops at "alpha". Only an equal name counts as found; otherwise the result is nullptr.
  return it != entries.end() && it->name == name ? &*it : nullptr;
}
