// The keyword search with its paging: restores a stored search when the
// request continues one, checks keyword and site, then walks the keyword
// file in two phases (the words equal to the search word, then the words
// that begin with it) and has the page writer list each page once per
// result page, up to MAXHITS of the template set.
//
// Works on the module's request values (keyword_value, site_value,
// index_value, look_value) and record buffers; a continuation writes the
// stored keyword and site back into keyword_value and site_value.
#pragma once

namespace qs {

// The search for the current request; url is the request as received.
// 1 when answered (a result page served, or a WRONGKE or NOSITE reply);
// 0 when the page file could not be created, so the request is passed on.
int search_request(const char* url);

// Looks site up in DomainDat (key 0, equal) and reads the record into
// domain_record. False when DomainDat does not hold it.
bool read_domain_record(const char* site);

// Stores search_state in StoreDat under the next search number, which the
// next-page link then carries.
void save_search();

}  // namespace qs
