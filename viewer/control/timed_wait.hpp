// The timed wait and the timer-tick handler that counts it down.
#pragma once

// Holds the picture for the seconds of "/W", which a key may cut short under "/KEY". Returns
// once the countdown has run out and the previous interrupt 1Ch handler is back in place.
void TimedWait();

// The interrupt 1Ch handler's body while the timed wait runs: one tick off the countdown, or all
// of it for a key under "/KEY", whose character code becomes the exit code.
void TimerTick();
