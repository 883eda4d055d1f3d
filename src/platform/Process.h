// Starting another program with an argument list of bytes.
#pragma once

#include <string>
#include <vector>

// Starts program with the arguments, each passed as it is (no shell, no
// code-page conversion: a file name that is not valid UTF-8 arrives intact),
// detached from this process, so that it outlives it and leaves no zombie.
// The child keeps the environment and the working folder. False when the
// program cannot be started (the reason is in errno).
bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments);
