// The ranked search: a search URL answered from the full-text file, hits
// in order of relevance, each page once, paged by offset in the URL (no
// stored search). Used instead of the keyword search when option 122 says
// so; start page, graphics and the rest of the request routine stay.
#pragma once

namespace qs {

// Answers the search URL url, whatever its length: a result page, the
// no-hits page, or the set's NOSITE reply for an unknown Site. 1 when
// answered; 0 when the page file could not be created, so the request is
// passed on.
// REQUIRES: ranked_mode, fulltext_file open.
int ranked_search_request(const char* url);

}  // namespace qs
