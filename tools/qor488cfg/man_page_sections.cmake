# Gives the page help2man made from `help --all` its sections: the exit
# codes as EXIT STATUS, and each command's help (a "qor488cfg NAME:" line
# and its text) as a subsection of COMMANDS, with the headings inside a
# command's help as plain bold lines.
# The date is given as YYYY-MM-DD, the form man page linters read.
# cmake -DPAGE=qor488cfg.1 -DDATE=2026-12-25 -P man_page_sections.cmake
file(READ ${PAGE} text)
string(REGEX REPLACE "(\n\\.TH [^ ]+ \"[0-9]+\" )\"[^\"]*\"" "\\1\"${DATE}\"" text "${text}")
string(REPLACE ".SS \"Exit codes:\"" ".SH \"EXIT STATUS\"" text "${text}")
string(FIND "${text}" "\n.PP\nqor488cfg " first)
if(first EQUAL -1)
  message(FATAL_ERROR "${PAGE}: no command's help found")
endif()
string(SUBSTRING "${text}" 0 ${first} head)
string(SUBSTRING "${text}" ${first} -1 commands)
string(REGEX REPLACE "\\.SS \"([A-Za-z ]+):\"" ".PP\n.B \\1:" commands "${commands}")
string(REGEX REPLACE "\n\\.PP\nqor488cfg ([^\n]*):\n" "\n.SS \"qor488cfg \\1\"\n" commands "${commands}")
file(WRITE ${PAGE} "${head}\n.SH COMMANDS${commands}")
