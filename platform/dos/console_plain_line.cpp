// Progress lines for scripts: plain output beside the full-screen display.
#include "host/console.h"
#include "platform/dos/console_state.h"

void console_plain_line(const char* text) {
  display_plain(text);
  display_plain("\n");
  display_now();
}
