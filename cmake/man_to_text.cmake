# Renders a man page as plain text for Windows, where no man reader is at
# hand: UTF-8 with a byte-order mark (so that the editors there take it for
# UTF-8), CR LF line ends, no bold or underline.
# usage: cmake -DGROFF=... -DIN=page.1 -DOUT=page.txt -P man_to_text.cmake
execute_process(COMMAND ${GROFF} -k -man -Tutf8 -P-cbou ${IN}
  OUTPUT_VARIABLE text RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed OR NOT errors STREQUAL "")
  message(FATAL_ERROR "groff could not render ${IN}: ${errors}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 bom)
file(WRITE ${OUT} "${bom}${text}")
