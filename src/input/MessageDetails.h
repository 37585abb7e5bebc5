#pragma once

// What a refusal or a fault says beneath its message: the field, and lines on why.

#include <string>
#include <vector>

namespace velmora {

// What the user is shown beneath a message that refused the inputs or stopped a run: the
// field concerned, so that a window can put the keyboard focus on it, and lines that say
// where and why (the value, the allowed range, a hint). Each line is a plain sentence; a
// front end indents it (the command line by two blanks) or shows it as a dialog's details.
struct MessageDetails
{
    int Field = 0;  // n of Edit<n>; 0 when the message concerns no one field
    std::vector<std::string> Lines;
    // The text would read as a number with the other decimal separator: a front end says
    // how to choose it there (an option, a setting).
    bool SeparatorHint = false;

    bool Empty() const { return Field == 0 && Lines.empty(); }
};

}  // namespace velmora
