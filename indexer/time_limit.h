// The run's time limit and the operator's ESC.
#pragma once

inline constexpr int minutes_per_day = 24 * 60;

// Minutes left of a limit of `limit` minutes started at start_minute (hour
// times 60 plus minute) when the clock shows now_minute. Elapsed time is
// counted modulo one day, so a run that passes midnight stops on time.
int minutes_left(int start_minute, int limit, int now_minute);

// The clock's minute of the day.
int minute_of_day();

// Starts the limit now: `limit` minutes from this minute. An ESC already
// seen stays seen.
void start_time_limit(int limit);

// Reads a waiting key (ESC sets the ESC flag for the rest of the run, any
// other key is swallowed). -1 once ESC was pressed, else the minutes left;
// 0 or less means stop.
int time_left();

bool esc_pressed();
