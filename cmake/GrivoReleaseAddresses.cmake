# The update check's two addresses are build settings that reach the network
# and the browser (the opener hands them to the platform's shell on Linux)
# as they are: only plain https:// addresses of letters, digits and . / _ -
# are taken. A host is scheme and authority only; a page may have a path.
function(grivo_release_address_ok result value with_path)
  set(authority "https://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]+)?")
  if(with_path)
    set(pattern "^${authority}(/[A-Za-z0-9._/-]*)?$")
  else()
    set(pattern "^${authority}$")
  endif()
  if(value MATCHES "${pattern}")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()
