// The stored blocks of a keyed file from arbitrary bytes, as a damaged file
// holds them: a record block decoded whole and slot by slot, a block of key
// entries read through and sought. Neither reads past the bytes; a record
// block that decodes whole gives every slot's record alike both ways, and
// encodes back to bytes that decode to the same block.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/recman/entry_block.h"
#include "platform/recman/record_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  record_block block;
  const bool whole = decode_record_block(bytes, 32, block);
  for (int slot = 0; slot < 32; ++slot) {
    std::string record;
    bool damaged = false;
    const bool found = find_in_record_block(bytes, slot, record, damaged);
    if (whole && (damaged || found != block.present[static_cast<std::size_t>(slot)] ||
                  (found && record != block.slots[static_cast<std::size_t>(slot)])))
      std::abort();
  }
  if (whole) {
    record_block again;
    if (!decode_record_block(encode_record_block(block), 32, again) || again.slots != block.slots ||
        again.present != block.present)
      std::abort();
  }

  entry_block_reader reader;
  if (reader.reset(std::make_shared<const std::string>(bytes))) {
    std::string last;
    for (int steps = 0; reader.valid() && steps < 100000; ++steps) {
      last = reader.entry().bytes;
      reader.next();
    }
    reader.seek(last, false);
    reader.seek(last, true);
    reader.seek(std::string(), false);
  }
  return 0;
}
