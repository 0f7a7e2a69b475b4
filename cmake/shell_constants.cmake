# Writes OUT, a file for shell scripts to source, with a variable for each number
# that the headers HEADERS (a ;-list) define, under the same name:
#   #define NAME NUMBER              (resource ids, for the resource compiler)
#   constexpr TYPE NAME = NUMBER;    (any other shared number)
# NUMBER is decimal or hexadecimal, written as in the header; a macro of any other
# kind stops the build, so no name is left out unseen. The build runs this
# (cmake -DHEADERS=... -DOUT=... -P shell_constants.cmake) whenever a header
# changes, so the scripts never hold a number of their own.
set(define "^#define ([A-Za-z_][A-Za-z0-9_]*) +(-?0x[0-9A-Fa-f]+|-?[0-9]+)( .*)?$")
set(constant "^constexpr [A-Za-z_0-9:]+ ([A-Za-z_][A-Za-z0-9_]*) = (-?0x[0-9A-Fa-f]+|-?[0-9]+);.*$")
set(text "# Written by the build from the headers named below: edit those, not this.\n")
foreach(header ${HEADERS})
  file(STRINGS ${header} lines)
  get_filename_component(name ${header} NAME)
  string(APPEND text "# ${name}\n")
  set(found 0)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "${define}")
      if(line MATCHES "^#define")
        message(FATAL_ERROR "${header}: a macro that is not a number: ${line}")
      endif()
      if(NOT line MATCHES "${constant}")
        continue()
      endif()
    endif()
    string(APPEND text "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}\n")
    math(EXPR found "${found} + 1")
  endforeach()
  if(found EQUAL 0)
    message(FATAL_ERROR "${header} defines no number for the scripts")
  endif()
endforeach()
file(WRITE ${OUT} "${text}")
