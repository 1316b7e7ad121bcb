// The host's formatting of option texts with text arguments (append_output,
// reply_option_text): a small interpreter of "%s"-style conversions that
// never hands a format to printf and never reads past the arguments given.
#pragma once

#include <string>

#include "host/web.h"

// format with each conversion replaced by the next argument (rules in
// host/web.h). With expand_references, text variable references in format
// are replaced as well (host/textvars.h). Inserted texts are never scanned
// again.
std::string format_texts(const char* format, output_args args, bool expand_references);
