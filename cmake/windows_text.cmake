# Makes a text file for the Windows .zip, where no man reader is at hand and
# an editor may not take a file without a mark for UTF-8: UTF-8 with a
# byte-order mark and CR LF line ends.
#   cmake -DGROFF=... -DIN=page.1 -DOUT=page.txt -P windows_text.cmake
#     renders a man page, with no bold or underline, no hyphenation, and
#     ASCII hyphens, so that a search for a word or an option finds it;
#   cmake -DIN=README.md -DOUT=README.md -P windows_text.cmake
#     takes a text file as it is.
if(DEFINED GROFF)
  # -rHY=0 keeps the man macros from hyphenating; plain_hyphens.tmac makes
  # every kind of hyphen and minus the ASCII one, whatever the system's own
  # groff setup maps them to.
  execute_process(COMMAND ${GROFF} -k -man -Tutf8 -rHY=0 -P-cbou
                          ${CMAKE_CURRENT_LIST_DIR}/plain_hyphens.tmac ${IN}
    OUTPUT_VARIABLE text RESULT_VARIABLE failed ERROR_VARIABLE errors)
  if(failed OR NOT errors STREQUAL "")
    message(FATAL_ERROR "groff could not render ${IN}: ${errors}")
  endif()
  foreach(hyphen "‐" "‑" "−")
    string(FIND "${text}" "${hyphen}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "the manual made of ${IN} has a hyphen that is not ASCII")
    endif()
  endforeach()
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 bom)
file(WRITE ${OUT} "${bom}${text}")
