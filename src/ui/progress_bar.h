#pragma once

// The progress bar lives with the transfer window, its only user.
#include "transfer/progress_bar.h"
