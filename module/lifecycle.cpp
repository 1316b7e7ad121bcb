/*
 * Brings the module up in the host, runs its periodic work and takes it down again. The exported
 * entry fills the option values and shared file handles that the other routines use, and enrolls
 * those routines in the module record, through which the host calls them. Start-up order matters:
 * options give the buffer size and index directory, the web settings give the data directory, and
 * the request hook goes in last. Shutdown begins with the hook and then closes the files.
 */
#include "module/lifecycle.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/dos_clock.h"
#include "host/dos_files.h"
#include "host/dos_find.h"
#include "host/dos_path.h"
#include "host/fatal.h"
#include "host/host_text.h"
#include "host/options.h"
#include "host/web.h"
#include "index/file_specs.h"
#include "index/fulltext.h"
#include "module/index_figures.h"
#include "module/options.h"
#include "module/state.h"
#include "module/stored_searches.h"
#include "module/template_texts.h"
#include "module/text_variables.h"
#include "module/usage.h"

namespace qs {

::module_record module_entry;

namespace {

// The record manager takes host paths. A DOS path on a drive that is not
// mapped names no file at all, and opening it anyway would put the index
// somewhere nobody looks, so that is fatal like every other open failure.
std::string keyed_path(const std::string& dos_path) {
  const std::optional<std::string> path = host_path(dos_path);
  if (!path) fatal_error(("BTRIEVE OPEN ERROR ON FILE \"" + dos_path + "\": NO SUCH DRIVE").c_str());
  return *path;
}

// An existing file is left as it is, so an index already built survives a restart.
void create_when_missing(const std::string& dos_path, const std::vector<std::uint8_t>& specification) {
  if (!file_exists(dos_path.c_str())) create_index_file(keyed_path(dos_path).c_str(), specification);
}

keyed_file* open_read_only(const std::string& dos_path, int record_length) {
  return open_keyed_file(keyed_path(dos_path).c_str(), record_length);
}

// A writable copy that lives as long as the module.
char* copy_text(const char* text) {
  // Allocated with malloc because read_web_server_settings releases the old copy with std::free.
  const std::size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  if (copy == nullptr) out_of_memory();
  std::memcpy(copy, text, size);
  return copy;
}

void enroll() {
  // The name must be in the record before load_usage_record runs, since it keys the usage record.
  put_text(reinterpret_cast<std::uint8_t*>(module_entry.name), 0, module_name_size, module_title("QS_WWW.MDF"));
  module_entry.slot(module_slot_idle) = idle_routine;
  module_entry.slot(module_slot_status) = host_status_routine;
  module_entry.slot(module_slot_daily_cleanup) = daily_cleanup;
  module_entry.slot(module_slot_shutdown) = shutdown_routine;
  module_number = enroll_module(&module_entry);
}

void read_web_server_settings() {
  option_file* web_server = open_option_file("GALWEBD.MCV");
  // Frees the value of an earlier start in the same process; on a first start the pointer is null
  // and std::free does nothing.
  std::free(web_root);
  web_root = option_string(11);
  std::free(web_home);
  // Drops one leading slash, so "/docs" becomes "docs". The copy is needed because a pointer into
  // web_home_path could not be freed at the next start.
  web_home = copy_text(web_home_path[0] == '/' ? web_home_path + 1 : web_home_path);
  close_option_file(web_server);
}

void make_data_directory() {
  const std::string path = std::string(web_root) + "\\QS_WWW";
  file_find found;
  // The attribute is tested as well as the name, so an ordinary file called QS_WWW does not pass
  // for the directory.
  if (!find_file(found, path.c_str(), dos_attribute_directory) || (found.attribute & dos_attribute_directory) == 0) {
    make_directory(path.c_str());
  }
}

void open_index() {
  const std::string directory = index_directory;
  const std::string keyword_path = directory + "\\QS_WWWK.DAT";
  file_find found;
  // Settled before the file is created, because afterwards a new empty file looks like an old one.
  // read_index_figures needs the answer to choose between the clock and the directory entry.
  const bool keyword_file_created = !find_file(found, keyword_path.c_str(), 0);
  if (keyword_file_created) create_index_file(keyed_path(keyword_path).c_str(), keyword_file_spec());
  keyed_open_mode(-2);
  keyword_file = open_read_only(keyword_path, keydat::size);

  const std::string page_path = directory + "\\QS_WWWP.DAT";
  create_when_missing(page_path, page_file_spec());
  page_file = open_read_only(page_path, pagedat::size);

  const std::string domain_path = directory + "\\QS_WWWD.DAT";
  create_when_missing(domain_path, domain_file_spec());
  domain_file = open_read_only(domain_path, domaindat::size);
  // Counts records in both the keyword and page files, so it has to follow both opens.
  read_index_figures(keyword_file_created);

  if (ranked_mode) {
    keyed_open_mode(-2);
    fulltext_file = open_fulltext_file(keyed_path(directory + "\\QS_WWWF.DAT").c_str());
  }
}

// Searches saved by an earlier run mean nothing to this one.
void recreate_search_state_file() {
  const std::string path = std::string(index_directory) + "\\QS_WWWS.DAT";
  delete_file(path.c_str());
  // open_index leaves the open mode at -2 for its read-only files; this file is written to, so the
  // mode is set again before it is opened.
  keyed_open_mode(0);
  create_index_file(keyed_path(path).c_str(), search_state_file_spec());
  search_state_file = open_keyed_file(keyed_path(path).c_str(), storedat::size);
}

void lifecycle_audit(const char* summary) {
  if (log_lifecycle) audit_entry(summary, "");
}

}  // namespace

int idle_routine() {
  commit_stored_searches();
  refresh_index_figures();
  return 0;
}

int daily_cleanup() {
  lifecycle_audit("QS_WWW: Cleanup Started");
  remove_day_old_searches(clock_date(), clock_time());
  reset_usage_day(clock_date());
  lifecycle_audit("QS_WWW: Cleanup Done");
  return 0;
}

int shutdown_routine() {
  lifecycle_audit("QS_WWW: Shutdown Started");
  lifecycle_audit("QS_WWW: Restoring Web Vector");
  // Unhooked before any file is closed, so no new request reaches handle_web_request while its
  // files are going away.
  web_request_hook = previous_web_hook;
  lifecycle_audit("QS_WWW: Closing MCV File");
  close_option_file(module_options);
  lifecycle_audit("QS_WWW: Closing KeyDat");
  close_keyed_file(keyword_file);
  lifecycle_audit("QS_WWW: Closing StoreDat");
  close_keyed_file(search_state_file);
  lifecycle_audit("QS_WWW: Closing DomainDat");
  close_keyed_file(domain_file);
  lifecycle_audit("QS_WWW: Closing PageDat");
  close_keyed_file(page_file);
  if (fulltext_file != nullptr) {
    close_keyed_file(fulltext_file);
    // Cleared because open_index sets this handle only in ranked mode; after a later start without
    // it, shutdown would otherwise close the old handle again.
    fulltext_file = nullptr;
  }
  save_usage_record();
  lifecycle_audit("QS_WWW: ShutDown Done");
  return 0;
}

}  // namespace qs

extern "C" __attribute__((visibility("default"))) void _INIT__QS_WWW() {
  using namespace qs;
  module_options = open_option_file("QS_WWW.MCV");
  forget_templates();
  enroll();
  read_module_options();
  // Needs max_hits_largest from read_module_options; a largest MAXHITS of 100 gives 101 zeroed
  // entries.
  shown_pages.assign(static_cast<std::size_t>(max_hits_largest) + 1, 0);
  load_usage_record();
  last_search_number = 1;
  register_text_variables();
  tcpip_start_call();
  web_start_call();
  read_web_server_settings();
  make_data_directory();
  open_index();
  recreate_search_state_file();
  // The old hook is saved before it is replaced, since shutdown_routine restores it. By now the
  // options, buffers and files that a request uses are ready.
  previous_web_hook = web_request_hook;
  web_request_hook = handle_web_request;
}
