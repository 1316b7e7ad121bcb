// Change test and page store: from a walked file to its keyword records,
// page record and (ranked) full-text entry, parsed here or by the workers.
#include "indexer/index_page.h"

#include <cstdio>
#include <optional>
#include <string>

#include "common/format_temp.h"
#include "common/path_forms.h"
#include "host/dos_files.h"
#include "index/fulltext.h"
#include "index/records.h"
#include "indexer/index_files.h"
#include "indexer/page_entry.h"
#include "indexer/page_lookup.h"
#include "indexer/page_path.h"
#include "indexer/page_read_ahead.h"
#include "indexer/run_log.h"
#include "indexer/run_state.h"
#include "indexer/status_screen.h"

namespace {

// True when the file must be indexed, after removing its stale record when
// it changed.
bool needs_indexing(std::uint32_t size, std::uint16_t date, std::uint16_t time,
                    const std::optional<change_test_fields>& stored) {
  // A file without a page record is new: nothing is stored for it, so nothing has to be removed
  // first.
  if (!stored) return true;
  if (same_file(*stored, size, date, time)) return false;
  status_action("Deleting Page References...");
  // The old record goes before store_page asks for a number. The removal makes next_page_number
  // ask the file again: with pages 0 to 7, a changed page 7 gets 7 back, while a changed page 3
  // comes back as 8.
  delete_page_references(stored->page_number);
  note_page_file_change();
  return true;
}

// An unchanged page without its full-text entry gets it back.
void keep_unchanged_page(const std::string& path, const page_location& location, const change_test_fields& stored) {
  // Counted before the full-text test, so a page that only gets its entry back still counts as
  // unchanged.
  ++indexer.counts.unchanged;
  const std::uint32_t page_number = stored.page_number;
  if (indexer.fulltext_file != nullptr && !fulltext_has_page(indexer.fulltext_file, page_number)) {
    restore_page_entry(path.c_str(), page_number, location);
    // index_page commits only new or changed pages, so the restored entry needs its own commit
    // point here.
    commit_page();
  }
}

// Stores a page's words as the parse meets them: each shown, each first of
// its keyword inserted and shown again.
class keyword_store final : public page_sink {
 public:
  // Both numbers are the same for all of the page's keywords, so they are set once and word
  // changes only the keyword field.
  keyword_store(std::uint32_t page_number, std::uint32_t site_number) {
    put_u32(record_.data(), keydat::page_number, page_number);
    put_u32(record_.data(), keydat::site_number, site_number);
  }

  void title(const std::string& text) override { status_title(text.c_str()); }

  // REQUIRES: the keyword file is selected, as insert_record names no file. A word met three times
  // is inserted once and shown four times: twice at its first place, once at each later one.
  void word(std::string_view text, bool first) override {
    status_keyword(text);
    if (!first) return;
    put_text(record_.data(), keydat::keyword, keydat::keyword_width, text.substr(0, keyword_characters));
    insert_record(record_.data());
    ++indexer.counts.keywords;
    status_keyword(text);
  }

 private:
  KeyDat record_{};
};

// The workers' parse of the page, when they have one that is whole.
std::optional<worker_parse> early_parse(page_read_ahead* read_ahead, const page_ahead& ahead) {
  // Empty means that store_page opens and parses the file itself.
  if (read_ahead == nullptr || !ahead.job) return std::nullopt;
  worker_parse parse = read_ahead->parse(ahead);
  // A parse that broke off is dropped and done again here. One whose file could not be opened is
  // returned, so that store_page skips the page without trying to open it again.
  if (parse.opened && !parse.complete) return std::nullopt;
  return parse;
}

// Called with the page file selected: the page record goes into it.
void store_page(const page_location& location, std::uint32_t size, std::uint16_t date, std::uint16_t time,
                const std::string& path, page_read_ahead* read_ahead, const page_ahead& ahead) {
  status_action("Creating Keywords...");
  // The number is taken only when insert_page_record runs. A file that cannot be opened leaves it
  // free for the next page.
  std::uint32_t page_number = next_page_number();
  PageDat page{};
  put_u32(page.data(), pagedat::page_number, page_number);
  put_text(page.data(), pagedat::site_url, pagedat::text_width, location.site_url);
  put_text(page.data(), pagedat::dos_directory, pagedat::text_width, location.dos_directory);
  put_text(page.data(), pagedat::file_name, pagedat::text_width, location.file_name);
  status_url(format_temp("%s%s", location.site_url.c_str(), location.file_name.c_str()));
  status_path(format_temp("%s%s", location.dos_directory.c_str(), location.file_name.c_str()));
  put_u32(page.data(), pagedat::file_size, size);
  put_u16(page.data(), pagedat::file_date, date);
  put_u16(page.data(), pagedat::file_time, time);
  std::uint32_t site_number = site_number_of(location.site_url);

  std::optional<worker_parse> early = early_parse(read_ahead, ahead);
  std::FILE* file = early ? nullptr : open_stream(path.c_str(), "rt");
  // Either the worker or the call above failed to open the file. No keyword or page record has
  // been inserted yet, so there is nothing to undo; index_page still commits the removal of a
  // stale record.
  if (early ? !early->opened : file == nullptr) {
    ++indexer.counts.skipped;
    clear_status();
    return;
  }
  std::string url = location.site_url + location.file_name;
  to_url_form(url.data());
  // The URL stands in as the title and is replaced below when the parse found one.
  std::string title = url.substr(0, title_characters);

  parsed_page parsed;
  {
    // Keywords go into their own file; the selection ends with this block, since
    // insert_page_record needs the page file again.
    const keyed_file_selection keyword_file(indexer.keyword_file);
    keyword_store keywords(page_number, site_number);
    if (early) {
      // The recorded words pass through the same sink as a parse made here, so records, counts and
      // status lines come out alike.
      early->recorded.replay(keywords);
      parsed = std::move(early->page);
    } else {
      parse_page(file, page_parse_settings(), keywords, parsed);
      std::fclose(file);
    }
  }

  if (!parsed.title.empty()) title = parsed.title;
  put_text(page.data(), pagedat::title, pagedat::text_width, title);
  put_unterminated_text(page.data(), pagedat::excerpt, pagedat::excerpt_width,
                        std::string_view(parsed.excerpt.text, parsed.excerpt.length));
  // Overwrites the drive letter at the start of the directory with the one the host uses. Run with
  // C:\WEB and O:, the record of a page under C:\WEB names drive O. The first command form has the
  // same letter in both places.
  page[pagedat::dos_directory] = static_cast<std::uint8_t>(indexer.server_drive);
  insert_page_record(page);
  note_page_file_change();
  if (parsed.marked) {
    // A page the parse marked is not kept: its record and the keywords stored above go out again,
    // and it counts as skipped.
    delete_page_references(page_number);
    ++indexer.counts.skipped;
  } else {
    // The same condition sets the last field of page_parse_settings, which asks the parse for the
    // bytes used here.
    if (indexer.fulltext_file != nullptr)
      add_page_text(page_number, site_number, location, early ? std::move(*early->text) : page_full_text(parsed.bytes));
    ++indexer.counts.indexed;
  }
  clear_status();
}

}  // namespace

parse_settings page_parse_settings() {
  // The excluded words are passed by address: indexer.excluded_words must stay in place and
  // unchanged while a parse uses these settings.
  return {static_cast<std::size_t>(indexer.minimum_word_length), &indexer.excluded_words,
          indexer.fulltext_file != nullptr};
}

void index_page(const std::string& path, std::uint32_t size, std::uint16_t date, std::uint16_t time,
                page_read_ahead* read_ahead) {
  status_action("Scanning....");
  ++indexer.counts.seen;
  page_ahead ahead = read_ahead != nullptr ? read_ahead->take(path) : page_ahead{};
  page_location location = split_page_path(path, indexer.server_path.size(), indexer.domain);
  if (!fits(location)) {
    log_line(format_temp("Path too long to store, skipped: %s", path.c_str()));
    ++indexer.counts.skipped;
    return;
  }
  std::optional<change_test_fields> stored = ahead.stored ? *ahead.stored : stored_fields(location);
  bool new_or_changed = false;
  {
    // The page file stays selected through both the change test and store_page, which inserts the
    // page record into it.
    const keyed_file_selection page_file(indexer.page_file);
    new_or_changed = needs_indexing(size, date, time, stored);
    if (new_or_changed) store_page(location, size, date, time, path, read_ahead, ahead);
  }
  if (new_or_changed) {
    // One commit point covers the removal of the old records and the storing of the new ones.
    commit_page();
  } else {
    // stored has a value here, because needs_indexing returns true for a page without one.
    keep_unchanged_page(path, location, *stored);
  }
}
