// The one rule for text from gpib.ini, a lab document or the system shown
// in a line meant for people: nothing in it can move the cursor, retitle
// or clear a terminal, or start a new line.
#ifndef QOR488CFG_CORE_DISPLAY_TEXT_H
#define QOR488CFG_CORE_DISPLAY_TEXT_H

#include <string>

// The text with line ends and tabs written as \n, \r and \t, and every
// other C0 byte, DEL, C1 control (as a byte or as UTF-8) and byte that is
// not part of a UTF-8 character as \xNN. UTF-8 characters stay as they are.
std::string displayText(const std::string& text);

#endif
