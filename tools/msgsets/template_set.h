// A template set: the ten options MAXHITSd, NOSITEd ... WWWNOPEd of one set,
// their lines in an exported file, and the texts Clear puts back.
#pragma once

#include <string>

constexpr int template_text_options = 9;  // every option of a set but MAXHITS

// Base names of the nine text options, in the order every command handles
// them (MAXHITS comes first, before all of them).
extern const char* const template_text_names[template_text_options];

// The MAXHITS value Clear sets.
constexpr const char* default_max_hits = "10";

// The heading and the ten option lines of a file exported from set n (1..10),
// in handling order, with n in each description.
std::string exported_set_skeleton(int set_number);

// The default text of text option i (0..8, in template_text_names order),
// with its text-variable references in stored form.
std::string default_template_text(int text_option);
