// The fixed texts of a template set: option names, exported lines, defaults.
#include "tools/msgsets/template_set.h"

#include <cstdio>
#include <initializer_list>

// Builds the stock texts of a message set, HTML pages and fragments, and the skeleton lines of an
// export. default_template_text picks a text by index; the longer ones come from joined, which
// strings literal HTML together with references to text variables. The order of options ties the
// parts together: entry i here, entry i + 1 of exported_lines and case i in default_template_text
// mean the same option, so 4 is WWWFTR in the names and the switch, and 5 in exported_lines.
const char* const template_text_names[template_text_options] = {"NOSITE", "WRONGKE", "WWWHDR",  "WWWLIN", "WWWFTR",
                                                                "WWWEND", "WWWHOME", "WWWNEXT", "WWWNOPE"};

namespace {

// Description lines of an exported set; %d is the set number. MAXHITS first.
const char* const exported_lines[template_text_options + 1] = {
    "MAXHITS {Max. # of Matches to Display (set %d): 1} N 5 100\n\n",
    "NOSITE {} T No Such Site             (set %d)\n\n",
    "WRONGKE {} T Wrong Key                (set %d)\n\n",
    "WWWHDR {} T Header of Result Page    (set %d)\n\n",
    "WWWLIN {} T Line on Result Page      (set %d)\n\n",
    "WWWFTR {} T End of Result List       (set %d)\n\n",
    "WWWEND {} T End of Result Page       (set %d)\n\n",
    "WWWHOME {} T Home Button 4 Last Page  (set %d)\n\n",
    "WWWNEXT {} T Next Page Button         (set %d)\n\n",
    "WWWNOPE {} T No Hits page             (set %d)\n\n"};

// One piece of a default text: literal characters, or (when format is not
// 0) a reference to the text variable named by text.
struct part {
  const char* text;
  // The default of 0 lets a part be written with its text alone and count as literal HTML.
  char format = 0;
};

// Format bytes the host's expansion receives unchanged.
constexpr char plain = 0x27;
// Used for references inside HREF values, except QS_WFURL in result_line, which is plain, and also
// for QS_WKEYWORD in running text.
constexpr char link = 0x2B;
constexpr char title = 0x29;

// Parts are appended in order with nothing between them, so spaces and line breaks must be in the
// literals. {"QS_WURL", plain} becomes 11 bytes: 0x01, N, 0x27, the seven characters of the name,
// 0x01.
std::string joined(std::initializer_list<part> parts) {
  std::string out;
  for (const part& p : parts) {
    if (p.format == 0) {
      out += p.text;
      continue;
    }
    out += '\x01';
    out += 'N';
    out += p.format;
    out += p.text;
    out += '\x01';
  }
  return out;
}

// Shared openings of the pages: title block with the index date and time.
#define INDEX_UPDATED                                                    \
  "<FONT SIZE=+2><B>Worldgroup Scoutex Results</B></FONT><BR>\n<B>Site " \
  "Index Updated: </B>\n<FONT COLOR=#FF0000><B>"

// INDEX_UPDATED has to be a macro, since only literals can be pasted to neighbouring literals. It
// ends with a FONT and a B still open, so the part after QS_WIDATE must close both, as it does in
// each page that uses it.
std::string no_site() {
  return joined({
      {"<HTML>\n<HEAD><TITLE>Brenvale Scoutex Result</TITLE></HEAD>\n<BODY BGCOLOR=\"#FFFFFF\">\n"
       "<CENTER>\n" INDEX_UPDATED},
      {"QS_WIDATE", plain},
      {"</B></FONT> at\n<FONT COLOR=#FF0000><B> "},
      {"QS_WITIME", plain},
      {"</B></FONT>\n<HR>\n<FONT FACE=\"ARIAL\">\nThe Pages at <B>"},
      {"QS_WURL", plain},
      {"</B> either do not exist or are not indexed.\n</FONT>\n<HR>\n<FONT SIZE=2>\n[\n<A HREF=\""},
      {"QS_WURLHOME", link},
      {"\"><B> RETURN TO THE HOME PAGE </A></B>|\n<A HREF=\""},
      {"ZQ_WDEFPAG", link},
      {"\">\n<B> RETURN TO THE SEARCH PAGE </B></A>]\n</FONT>\n<HR>\n</BODY>\n</HTML>\n"},
  });
}

// The hidden Site field sends QS_WURL along with the new keyword, so the retry names the same
// site. The least length comes from QS_WKWSIZE, but the limit of 10 is fixed in the INPUT tag.
std::string wrong_key() {
  return joined({
      {"<HTML>\n<HEAD><TITLE>Brenvale Scoutex</TITLE></HEAD>\n<BODY BGCOLOR=\"#FFFFFF\">\n"
       "<FORM METHOD=\"GET\" ACTION=\"WGScoutex.htm\">\n<CENTER>\n" INDEX_UPDATED},
      {"QS_WIDATE", plain},
      {"</B></FONT> at\n<FONT COLOR=#FF0000><B> "},
      {"QS_WITIME", plain},
      {"</B></FONT>\n<HR>\n<FONT FACE=\"ARIAL\">\n<B>The Keyword You Specified is Not "
       "Valid.</B></FONT><BR>\n<FONT SIZE=\"2\" FACE=\"ARIAL\">\nMake sure your keyword does not "
       "contain any spaces\nand is at least <B>"},
      {"QS_WKWSIZE", plain},
      {"</B> characters long.</FONT>\n<CENTER>\n<HR>\n<INPUT TYPE=HIDDEN NAME=\"Site\" VALUE=\""},
      {"QS_WURL", plain},
      {"\">\n<B>Enter a New Keyword: </B><INPUT NAME=\"KeyWord\" SIZE=10 maxlength=10>\n<BR>\n"
       "<INPUT TYPE=SUBMIT VALUE=\"Start Your Search\">\n<HR>\n<FONT SIZE=2>\n[\n<A HREF=\""},
      {"QS_WURLHOME", link},
      {"\"><B> RETURN TO THE HOME PAGE </A></B>|\n<A HREF=\""},
      {"ZQ_WDEFPAG", link},
      {"\">\n<B> RETURN TO THE SEARCH PAGE </B></A>]\n</FONT>\n<HR>\n</FORM>\n</BODY>\n</HTML>\n"},
  });
}

// Leaves the form, body and html elements open for the texts that follow; the WWWEND text in
// default_template_text closes all three, so the two must change together.
std::string result_header() {
  return joined({
      {"<HTML>\n<HEAD><TITLE>Brenvale Scoutex</TITLE></HEAD>\n<BODY BGCOLOR=#FFFFFF>\n"
       "<FORM METHOD=\"GET\" ACTION=\"WGScoutex.htm\">\n<CENTER>\n" INDEX_UPDATED},
      {"QS_WIDATE", plain},
      {"</B></FONT> at\n<FONT COLOR=#FF0000><B> "},
      {"QS_WITIME", plain},
      {"</B></FONT>\n<BR>\n<FONT SIZE=2>\n<B>"},
      {"QS_WPAGES", plain},
      {"</B> pages were processed, containing\n<B>"},
      {"QS_WKEYWORDS", plain},
      {"</B> keywords.</FONT>\n<HR>\n</CENTER>\n<FONT COLOR=#FF0000><B>Domain Searched: "
       "</B></FONT>\n<FONT COLOR=#000000><B>"},
      {"QS_WURL", plain},
      {"</B></FONT><BR>\n<FONT COLOR=#FF0000><B>Your Keyword: </B></FONT>\n<FONT "
       "COLOR=#000000><B>"},
      {"QS_WKEYWORD", link},
      {"</B></FONT>\n<HR>\n<FONT SIZE=-1 FACE=\"ARIAL\">\n<LI>The following web pages contain your "
       "keyword in the title or body.\n<LI>Where there is no page title, the actual URL is "
       "listed.\n</FONT>\n<HR>\n</CENTER>\n"},
  });
}

std::string result_line() {
  return joined({
      {"<LI><A HREF=\""},
      {"QS_WFURL", plain},
      {"\"><B> "},
      {"QS_WTITLE", title},
      {"</B></A>\n"},
  });
}

std::string home_button() {
  return joined({
      {"\n<CENTER>\n<FONT SIZE=2>\n[\n<A HREF=\""},
      {"QS_WURLHOME", link},
      {"\"><B> RETURN TO THE HOME PAGE </A></B>|\n<A HREF=\""},
      {"ZQ_WDEFPAG", link},
      {"\">\n<B> RETURN TO THE SEARCH PAGE </B></A>]\n</FONT>\n</CENTER>\n"},
  });
}

// Has the same two links as home_button after a first one to QS_WURLNEXT. They are repeated here,
// not shared, so a change to them belongs in both functions.
std::string next_button() {
  return joined({
      {"\n<CENTER>\n<FONT SIZE=2>\n[<A HREF=\""},
      {"QS_WURLNEXT", link},
      {"\">\n<B> MORE LINKS </B></A> |\n<A HREF=\""},
      {"QS_WURLHOME", link},
      {"\"><B> RETURN TO THE HOME PAGE </A></B>|\n<A HREF=\""},
      {"ZQ_WDEFPAG", link},
      {"\">\n<B> RETURN TO THE SEARCH PAGE </B></A>]\n</FONT>\n</CENTER>\n"},
  });
}

// A complete page that opens and closes its own html and body, unlike result_header, which needs
// another text to end it.
std::string no_hits() {
  return joined({
      {"\n<HTML>\n<HEAD><TITLE>Brenvale Scoutex Result</TITLE></HEAD>\n<BODY "
       "BGCOLOR=\"#FFFFFF\">\n<FORM METHOD=\"GET\" ACTION=\"WGScoutex.htm\">\n<CENTER>\n" INDEX_UPDATED},
      {"QS_WIDATE", plain},
      {"</B></FONT> at\n<FONT COLOR=#FF0000><B> "},
      {"QS_WITIME", plain},
      {"</B></FONT>\n<BR>\n<FONT SIZE=2>\n<B>"},
      {"QS_WPAGES", plain},
      {"</B> pages were processed, containing\n<B>"},
      {"QS_WKEYWORDS", plain},
      {"</B> keywords.</FONT>\n<HR>\nThere are no web pages at <B>"},
      {"QS_WURL", plain},
      {"</B><BR>\ncontaining your keyword <B>"},
      {"QS_WKEYWORD", link},
      {"</B> in the title or body.\n<HR>\n<FONT SIZE=\"2\" FACE=\"ARIAL\">\nYou might want to try "
       "another search with a different keyword.\n</FONT>\n<HR>\n<FONT SIZE=2>\n[<A HREF=\""},
      {"ZQ_WDEFPAG", link},
      {"\">\n<B> RETURN TO THE SEARCH PAGE </B></A>|\n<A HREF=\""},
      {"QS_WURLHOME", link},
      {"\"><B> RETURN TO THE HOME PAGE </A></B>]\n</FONT>\n<HR>\n</FORM>\n</CENTER>\n</BODY>\n"
       "</HTML>\n"},
  });
}

}  // namespace

std::string exported_set_skeleton(int set_number) {
  std::string out = "Worldgroup Scoutex\n\n\n";
  for (const char* line : exported_lines) {
    // The longest entry, MAXHITS, comes to about 60 characters, so 128 leaves room; snprintf would
    // silently cut a longer line and lose its line breaks.
    char formatted[128];
    // The entry itself is the format string, so it must hold exactly one %d, and a literal percent
    // sign would have to be doubled.
    std::snprintf(formatted, sizeof formatted, line, set_number);
    out += formatted;
  }
  return out;
}

std::string default_template_text(int text_option) {
  switch (text_option) {
    case 0:
      return no_site();
    case 1:
      return wrong_key();
    case 2:
      return result_header();
    case 3:
      return result_line();
    case 4:
      return "\n<HR>\n";
    case 5:
      return "\n<HR>\n</FORM>\n</BODY>\n</HTML>\n";
    case 6:
      return home_button();
    case 7:
      return next_button();
    // Takes 8 and also every index outside 0 to 8, so a wrong index yields the no-hits page, not
    // an error.
    default:
      return no_hits();
  }
}
