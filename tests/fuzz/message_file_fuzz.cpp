// The message-file reader on arbitrary .MSG bytes: parsed under the rules
// the first byte picks (the template tool's rewrite counts languages and
// cuts texts), then compiled into a .MCV, which the option reader must take
// whole. A format error that ends the program through fatal_error is an
// answer, not a crash.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "host/message_file.h"
#include "host/options.h"
#include "tests/fuzz/fatal_catch.h"
#include "tests/fuzz/scratch_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  message_read_rules rules;
  if (data[0] & 1) rules.languages = 1 + (data[0] >> 1) % 4;
  if (data[0] & 0x40) rules.text_limit = 199;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  runs_without_fatal([&] {
    const message_contents contents = parse_message_text(bytes, rules);
    for (const message_block& block : contents.blocks) {
      if (block.name.size() > 8 || block.text.size() > rules.text_limit) std::abort();
      option_type_letter(block.rest_of_line);
      value_part_offset(block.text);
    }
  });

  static const std::string msg = (scratch_dir() / "FUZZ.MSG").string();
  static const std::string mcv = (scratch_dir() / "FUZZ.MCV").string();
  std::ofstream(msg, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!runs_without_fatal([] { compile_message_file(msg.c_str(), mcv.c_str()); })) return 0;
  // What the compiler wrote, the reader takes: every option's text reads.
  const bool readable = runs_without_fatal([] {
    option_file* file = open_option_file(mcv.c_str());
    for (int n = 1; n <= option_count(); ++n) option_text(n);
    close_option_file(file);
  });
  if (!readable) std::abort();
  return 0;
}
