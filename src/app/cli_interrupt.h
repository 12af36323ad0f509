#pragma once

#include <functional>

namespace tevra::cli {

// Ctrl+C (SIGINT), SIGTERM and SIGHUP while a command runs. The signal handler only notes the
// signal and writes a byte to a pipe; the reaction runs on the main thread, in ordinary code: from
// the event loop, which the board's waits keep turning, or from checkInterrupt(), which the
// progress display calls between blocks.
//
// Installs the handlers; needs the QCoreApplication. Until a command sets a reaction, a
// signal ends the program at the next check with the signal's exit status.
void installInterruptHandlers();

// What to do when a signal arrives: `react` gets the signal number and must not return (it
// ends the program).
void onInterrupt(std::function<void(int)> react);

// Runs the reaction when a signal has arrived.
void checkInterrupt();

}  // namespace tevra::cli
