// The pages around a PRINT statement of an Output or Inquiry process. The
// statement's region goes into the report (report_wiring.h); around it the
// process's report fields decide the pages: "1" in the new-page-before
// switch finishes the page first, "1" in the new-page-after switch
// finishes it once the region is in. A region written at the base buffer
// level of the body chain, where nothing gathers the lines any more, is
// printed at once, as an image there would be.
#pragma once

namespace vorn {

// Fills print_page_seams.
void install_print_statement_pages();

}  // namespace vorn
