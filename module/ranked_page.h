// The hit lines of a ranked result page, written with the page writer's
// steps (module/page_writer.h) so that the page has the keyword search's
// order of templates and its credits.
#pragma once

#include "index/fulltext.h"

namespace qs {

// Writes WWWHDR before the first hit and WWWLIN for each hit of result
// whose page record is still in PageDat (the indexer may be removing it as
// we read), with page_record and the ranked state holding that hit. Returns
// the number of lines written.
// REQUIRES: the page file is created, the module's option file selected,
// ranked.offset is the place of result's first hit.
int write_ranked_hits(const fulltext_result& result, int set);

}  // namespace qs
