// The simulated bench as a backend.
#pragma once

#include <memory>
#include <string>

#include "platform/backend.h"

// Opens the bench in directory dir for this run. On failure returns nullptr
// and sets error to one line naming the problem and the fix.
std::unique_ptr<Backend> open_sim_backend(const std::string& dir, std::string& error);
