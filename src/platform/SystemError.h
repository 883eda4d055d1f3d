// The reason of a failed system call in the program's language. The C
// library's own texts follow the locale, which is English on most systems
// and would put English reasons into Japanese messages.
#pragma once

#include <string>

// The reason for an errno value, in Japanese; an errno the table does not
// know is given by its number.
std::string SystemErrorText(int error);
