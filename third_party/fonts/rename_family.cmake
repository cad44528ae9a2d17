# Renames the family of a font: reads the ttx dump of its name table (IN), appends " SUFFIX" to the
# family wherever the table names it (typographic and legacy family, full and unique names; the
# PostScript name in its spaceless form) and writes the result (OUT), which ttx merges back into the font.
# Usage: cmake -DIN=names.ttx -DOUT=renamed.ttx -DSUFFIX=cyrillic -P rename_family.cmake
file(READ "${IN}" xml)
# The typographic family (name 16) where the table has one ("Nunito ExtraLight" beside the legacy
# "Nunito ExtraLight Medium" of a medium weight), else the family (name 1).
if(xml MATCHES "nameID=\"16\"[^>]*>[ \t\r\n]*([^<\r\n]+)")
  string(STRIP "${CMAKE_MATCH_1}" family)
elseif(xml MATCHES "nameID=\"1\"[^>]*>[ \t\r\n]*([^<\r\n]+)")
  string(STRIP "${CMAKE_MATCH_1}" family)
else()
  message(FATAL_ERROR "${IN}: the name table has no family name")
endif()
set(renamed "${family} ${SUFFIX}")
string(REPLACE "${family}" "${renamed}" xml "${xml}")
string(REPLACE " " "" compact "${family}")
if(NOT compact STREQUAL family)
  string(REPLACE " " "" compact_renamed "${renamed}")
  string(REPLACE "${compact}" "${compact_renamed}" xml "${xml}")
endif()
file(WRITE "${OUT}" "${xml}")
