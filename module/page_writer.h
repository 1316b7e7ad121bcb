// The result page writer: a search's answer assembled from the template
// texts of its set, written to the channel's page file and served.
//
// The search calls create_page_file once it has passed the keyword and site
// checks, write_page_header before its first hit, write_hit_line for every
// hit (page_record and keyword_record hold it), finish_page at the end, and
// send_page once it has reselected the option file it selected for these.
// Template texts come from the module's option file, which the search keeps
// selected while the page is written; their text variables are expanded at
// the moment each text is written.
#pragma once

namespace qs {

// Put in place of the first "</body>" of a start page and of the footer,
// end and no-hits texts.
extern const char credit_footer[];
// The last bytes of every result page.
extern const char credit_comment[];

// Opens (or creates) the current channel's page file, which send_page
// rewrites with the page. False when it cannot be created: the search gives
// up and the request is passed on.
bool create_page_file();

// WWWHDR and WWWLIN of the template set, printed as expanded.
void write_page_header(int set);
void write_hit_line(int set);

// How a next-page link finds its place: the keyword search stores its
// state in StoreDat first; the ranked search carries it all in the link.
enum class paging { stored, stateless };

// The rest of the page for `hits` listed hits: footer, next-page link (when
// next_page; a stored search is saved first) or home link, end text; or the
// no-hits text alone. Then the credit comment. The usage counters advance
// for a page with hits.
// REQUIRES: the page file was created and the module's option file selected.
void finish_page(int set, int hits, bool next_page, paging mode);

// Writes the finished page to the page file and serves it.
// REQUIRES: finish_page was called, and the module's option file is no
// longer selected for it (serving selects it for the reply's head).
void send_page();

// The text through page_buffer: cut to fit, its first "</body>" replaced by
// the credit footer when that fits. Returns page_buffer.
char* with_credit_footer(const char* text);

}  // namespace qs
