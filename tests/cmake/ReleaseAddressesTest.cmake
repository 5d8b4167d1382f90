# cmake -P: the configure-time check of the release host and page.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/GrivoReleaseAddresses.cmake)

set(failures 0)
function(expect value with_path wanted)
  grivo_release_address_ok(ok "${value}" ${with_path})
  if(NOT ok STREQUAL wanted)
    message(SEND_ERROR "'${value}' (path allowed: ${with_path}): got ${ok}, wanted ${wanted}")
  endif()
endfunction()

expect("https://api.github.com" FALSE TRUE)
expect("https://api.github.com:443" FALSE TRUE)
expect("https://github.com/quillmere/GRIVO/releases/latest" TRUE TRUE)
expect("https://github.com" TRUE TRUE)
# Hosts take no path, not even a slash.
expect("https://api.github.com/" FALSE FALSE)
expect("https://api.github.com/repos" FALSE FALSE)
# Anything but https, and anything a shell or a URL parser reads otherwise.
foreach(bad "http://api.github.com" "HTTPS://api.github.com" "ftp://x" "api.github.com" "https://"
            "https://-x" "https://x\" ; rm -rf ~ \"" "https://x`id`" "https://x$(id)" "https://a b"
            "https://user@host" "https://host?q=1" "https://host#f" "https://host/%2e" "https://host/a'b"
            "file:///etc/passwd" "javascript:alert(1)" " https://x" "https://x\n")
  expect("${bad}" TRUE FALSE)
  expect("${bad}" FALSE FALSE)
endforeach()
