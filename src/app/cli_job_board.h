#pragma once

// The board of `tevra-cli job run` and `job lane`: the same board session as write and verify,
// behind the row loop's JobBoard.

#include <memory>

#include "app/cli_commands.h"
#include "jobs/job_board.h"

namespace tevra::cli {

// Opens the trace, when one is asked for; null with `status` set when it cannot.
std::unique_ptr<jobs::JobBoard> openJobBoard(const BoardChoice& choice, int* status);

}  // namespace tevra::cli
