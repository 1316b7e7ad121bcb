// The module's request routine from URL to reply, in process: a host laid
// out from dist/ in a temporary directory with its sample site indexed once,
// the real host services started there, the module's entry called, and each
// input handed to the host's per-request routine as a URL. Every URL gets a
// reply with a status line, handled or not. Built twice, for the keyword
// search and the ranked search (option 122, QS_FUZZ_RANKED 0 or 1).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/web.h"
#include "module/lifecycle.h"
#include "platform/wghost/host_harness.h"
#include "tests/fuzz/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::abort();
}

// Sets option 122 (RANKED) in the host's QS_WWW.MSG, appending it to a file
// that predates it, recompiles the file and indexes the site afresh for
// that mode.
void use_search_mode(const fs::path& host_dir, const char* ranked) {
  const fs::path msg = host_dir / "QS_WWW.MSG";
  std::ifstream in(msg, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  in.close();
  const std::size_t at = text.find("\nRANKED {");
  if (at == std::string::npos) {
    text += std::string("\nRANKED {") + ranked + "} B ranked search\n";
  } else {
    const std::size_t value = at + 9;
    text.replace(value, text.find('}', value) - value, ranked);
  }
  std::ofstream(msg, std::ios::binary | std::ios::trunc) << text;
  for (const auto& entry : fs::directory_iterator(host_dir / "QS_WWW"))
    if (entry.path().extension() == ".DAT") fs::remove(entry.path());
  run("'" QS_BIN_DIR "/msgcomp' QS_WWW.MSG >/dev/null && '" QS_BIN_DIR
      "/indexer' 'C:\\WGSERV\\WWW' www.example.com </dev/null >/dev/null");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const fs::path drive_c = scratch_dir();
  run("'" QS_SOURCE_DIR "/scripts/lay-out-host' '" + drive_c.string() + "' 0 www.example.com '" QS_BIN_DIR "'");
  fs::current_path(drive_c / "WGSERV");
  setenv("DOS_DRIVES", ("C=" + drive_c.string()).c_str(), 1);
  setenv("MCVPATH", (drive_c / "WGSERV").c_str(), 1);
  use_search_mode(drive_c / "WGSERV", QS_FUZZ_RANKED ? "YES" : "NO");
  host_services_start();
  _INIT__QS_WWW();
  std::atexit(host_shutdown);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the channel's protocol; the URL ends at a zero, as
  // the web server hands it over.
  const std::uint16_t protocol = data[0] & 1 ? protocol_http11 : protocol_http10;
  const std::string url(reinterpret_cast<const char*>(data) + 1, size - 1);
  const host_reply reply = host_handle_request(url.c_str(), protocol);
  if (reply.bytes.rfind("HTTP/1.", 0) != 0) std::abort();
  return 0;
}
