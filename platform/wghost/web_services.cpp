// The web server's small services to modules: the hook, names of pages,
// HTTP dates.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "host/dos_date.h"
#include "host/text.h"
#include "host/web.h"

namespace {

int no_handler(const char*) { return 0; }

// Both sides without their one leading '/', as views.
std::string_view page_name(std::string_view text) {
  if (!text.empty() && text.front() == '/') text.remove_prefix(1);
  return text;
}

std::string http_date(std::uint16_t date, std::uint16_t time) {
  static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const dos_date_time local = unpack_dos_date_time(date, time);
  std::tm broken = calendar_fields(local);
  const std::time_t when = std::mktime(&broken);
  std::tm utc{};
  if (when == static_cast<std::time_t>(-1) || gmtime_r(&when, &utc) == nullptr) utc = broken;
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[(utc.tm_wday % 7 + 7) % 7], utc.tm_mday,
                months[(utc.tm_mon % 12 + 12) % 12], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

}  // namespace

web_request_routine web_request_hook = no_handler;
const char* web_home_path = "/index.htm";

void web_start_call() {}
void tcpip_start_call() {}

// Every reply's head carries the date and the clock moves in two-second
// steps, so the last text is kept: working it out asks the C library for
// the time zone each time. The zone setting is part of the key.
std::string web_date_text(std::uint16_t date, std::uint16_t time) {
  static std::uint16_t last_date = 0;
  static std::uint16_t last_time = 0;
  static std::string last_zone;
  static std::string last_text;
  const char* zone = std::getenv("TZ");
  const std::string_view zone_text = zone != nullptr ? zone : "\x01unset";
  if (last_text.empty() || date != last_date || time != last_time || zone_text != last_zone) {
    last_text = http_date(date, time);
    last_date = date;
    last_time = time;
    last_zone = zone_text;
  }
  return last_text;
}

int url_matches(const char* url, const char* page) {
  if (url == nullptr || page == nullptr) return 0;
  std::string_view path = url;
  path = path.substr(0, path.find('?'));
  const std::string_view want = page_name(page);
  path = page_name(path);
  return !path.empty() && same_text(path, want) ? 1 : 0;
}

const char* file_part(const char* path) {
  if (path == nullptr) return "";
  const char* part = path;
  for (const char* at = path; *at != '\0'; ++at) {
    if (*at == '\\' || *at == '/' || *at == ':') part = at + 1;
  }
  return part;
}
