// The option compiler: a message file becomes the numbered options a
// program reads by number.
#include <string>

#include "host/fatal.h"
#include "host/message_file.h"
#include "platform/wghost/option_bytes.h"
#include "platform/wghost/option_format.h"

void compile_message_file(const char* msg_path, const char* mcv_path) {
  auto contents = read_message_file(msg_path);
  if (!contents) fatal_error(("CANNOT FIND \"" + std::string(msg_path) + "\"").c_str());
  std::vector<compiled_option> options;
  options.reserve(contents->blocks.size());
  for (message_block& block : contents->blocks) {
    compiled_option o;
    o.name = std::move(block.name);
    o.type = option_type_letter(block.rest_of_line);
    // For types T and S the whole text is the value, so it starts at 0. Otherwise it starts at the
    // last word: "Port 23" gives 5. This has to be worked out before the next statement moves the
    // text out of the block.
    o.value_offset = whole_text_is_value(o.type) ? 0 : value_part_offset(block.text);
    o.text = std::move(block.text);
    options.push_back(std::move(o));
  }
  if (!write_file_replacing(mcv_path, encode_option_file(options)))
    fatal_error(("CAN'T WRITE \"" + std::string(mcv_path) + "\"").c_str());
}
