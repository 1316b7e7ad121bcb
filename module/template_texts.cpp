/*
 * Prepares each option's text at its first use and expands that copy on later calls, until
 * forget_templates empties the store.
 */
#include "module/template_texts.h"

#include <cstddef>
#include <optional>
#include <vector>

#include "host/options.h"
#include "host/textvars.h"

namespace qs {

namespace {

std::vector<std::optional<prepared_text>> prepared;  // by option number

}  // namespace

void append_template(int n, std::string& out) {
  const auto at = static_cast<std::size_t>(n);
  // Option 12 needs 13 slots; skipped numbers stay empty.
  if (at >= prepared.size()) prepared.resize(at + 1);
  if (!prepared[at]) prepared[at] = prepare_text(option_text(n));
  append_expanded(*prepared[at], out);
}

void forget_templates() { prepared.clear(); }

}  // namespace qs
