// The tester's search of the index for one word: the records whose keyword
// equals it, then those whose keyword begins with it, each listed with the
// page it points to.
#pragma once

#include <cstdio>

struct keyed_file;

// Runs both passes over KeyDat key 1 and prints each heading and hit entry
// on the console and, when result_file is not nullptr, into it with CR LF
// line ends. Only reads the files. Letter case is ignored in every
// comparison; the word is used as typed (a word longer than a keyword finds
// nothing).
// REQUIRES: keyword_file and page_file are open on QS_WWWK.DAT and QS_WWWP.DAT.
void search_index(const char* word, keyed_file* keyword_file, keyed_file* page_file, std::FILE* result_file);
