# Web addresses the program opens in the browser are build settings, never
# read from a file or a reply. Each must be a plain https address: the
# platform's browser launch hands it to a shell on Linux.
function(grivo_https_address var default doc)
  set(${var} "${default}" CACHE STRING "${doc}")
  if(NOT ${var} MATCHES "^https://[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+(/[A-Za-z0-9._/-]*)?$")
    message(FATAL_ERROR "${var} must be a plain https:// address (letters, digits, . _ / -), not '${${var}}'")
  endif()
endfunction()
