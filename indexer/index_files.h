// The indexer's work on the three index files and the full-text file:
// opening them (created when missing), removing a page, finishing a page,
// and the clean-up after a run that was killed.
//
// A page's changes (keywords, text entry, page record, deletions) are marked
// whole with commit_page, the only place where the record manager may
// commit; keyword records and text entries are committed before page
// records, so a page record never outlives a crash without them, and
// remove_orphan_keywords and remove_orphan_fulltext_entries remove those of
// a page whose record was lost.
#pragma once

#include <cstdint>
#include <string>

#include "index/records.h"

// Creates each file that does not exist (and the directories on its way),
// then opens the keyword, page and
// domain file in that order. Paths are DOS paths.
void open_index_files(const std::string& keyword_path, const std::string& page_path, const std::string& domain_path);
void close_index_files();

// Ranked: opens the full-text file (created when missing). Otherwise deletes
// it when it exists: nothing would keep it up to date, and page numbers are
// given again to other pages. A DOS path.
void keep_fulltext_file(const std::string& fulltext_path, bool ranked);

// Removes the keyword records whose page number is above the highest page
// number in the page file (every one when the page file is empty).
void remove_orphan_keywords();
// The same for the entries of the full-text file, when it is kept.
void remove_orphan_fulltext_entries();

// Removes a page's record, all its keyword records and its text entry;
// status Keyword shows each keyword as it goes.
void delete_page_references(std::uint32_t page_number);

// Marks the end of one page's changes.
void commit_page();

// The page number a new page gets: the highest one plus 1, 0 for none.
std::uint32_t next_page_number();

// Inserts a page record. Page records are inserted only here and removed
// only by delete_page_references, which keeps next_page_number's answer
// without a question to the file. REQUIRES: the page file is selected.
void insert_page_record(const PageDat& page);

// The site's number, giving it a domain record (the highest number plus 1,
// 1 for the first) when it has none.
std::uint32_t site_number_of(const std::string& site_url);
