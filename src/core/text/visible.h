// Text shown on a terminal, made harmless.
//
// A value read from a file may hold control characters (an ESC sequence that
// retitles the window or clears the screen, a carriage return that hides what
// came before it). Wherever such a value reaches a person as plain text (the
// summary after a run, a message of the command line) it goes through
// visible(): every control character is written out as an escape that can be
// read, and everything else stays as it is. The tables and the files a run
// writes keep their values untouched; this is only for showing them.
#pragma once

#include <string>
#include <string_view>

namespace zi::text {

// `utf8` with its control characters escaped: the bytes 0x00..0x1F and 0x7F as
// "\x1b", the C1 controls U+0080..U+009F as "\u009b", and a byte that is not
// part of a well-formed UTF-8 sequence as "\xNN" as well. With
// `saltosDeLinea`, "\n" stays a line break (for a text of the tool's own that
// spans lines); otherwise it is escaped like the rest.
std::string visible(std::string_view utf8, bool saltosDeLinea = false);

}  // namespace zi::text
