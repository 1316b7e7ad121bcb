// The template texts of the result pages, each prepared for expansion once
// (host/textvars.h): the module reads its option file at its start, and the
// file cannot change while the module runs, so a page's texts cost no search
// for references and no name lookups.
#pragma once

#include <string>

namespace qs {

// Appends option n of the module's option file to out, its text variables
// expanded now (as expand_text_variables(option_text(n)) would give them).
// REQUIRES: the module's option file is current.
void append_template(int n, std::string& out);

// Forgets every prepared text: the module's option file was opened anew.
void forget_templates();

}  // namespace qs
