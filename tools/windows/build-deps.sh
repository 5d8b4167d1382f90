#!/usr/bin/env bash
# Cross-builds, as static libraries for x86_64 Windows, the codec and image
# libraries that Debian ships no MinGW build of, from Debian's own source
# packages. The sources come through a private apt directory holding only a
# deb-src line, so the machine's own apt set-up is left as it was.
#
#   tools/windows/build-deps.sh PREFIX
#
# PREFIX receives include/ and lib/. A stamp file records what was built; a
# second run with the same list of packages does nothing.
set -euo pipefail

prefix=$(realpath -m "${1:?usage: build-deps.sh PREFIX}")
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$(realpath "$here/../../cmake/MinGWw64.cmake")
jobs=${JOBS:-$(nproc)}

# Several build trees may share one prefix (GRIVO_WIN_DEPS_CACHE): one builds,
# the others wait for it.
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9

# Source packages, in build order (later ones find the earlier ones).
packages=(libogg libvorbis flac opus opusfile mpg123 libpng1.6 libjpeg-turbo)
stamp="$prefix/.built"
want="${packages[*]} $(sha256sum "$0" | cut -c1-16)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
  exit 0
fi

# A run that failed half-way leaves its work folder; the next one goes on
# from the last library that was built.
work="$prefix.work"
if [ ! -f "$work/fetched" ]; then
  rm -rf "$work" "$prefix"
  mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src" "$prefix"

  # The archive this machine already installs from, for its own release.
  . /etc/os-release
  uri=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' \
        | awk -v rel="$VERSION_CODENAME" '$2 == rel && $3 == "main" { print $1; exit }')
  [ -n "$uri" ] || { echo "no apt archive for $VERSION_CODENAME main is configured" >&2; exit 1; }
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  echo "deb-src [signed-by=$keyring] $uri $VERSION_CODENAME main" > "$work/apt/sources.list"
  apt_opts=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=$work/apt/none"
            -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
            -o "APT::Sandbox::User=root" -qq)
  apt-get "${apt_opts[@]}" update
  (cd "$work/src" && apt-get "${apt_opts[@]}" --download-only source "${packages[@]}" >/dev/null) || true
  # The mirror may lack an upstream tarball's detached signature (.asc), which
  # makes apt-get source give up. apt has checked every file it fetched
  # against the signed index; each package is unpacked once the files it lists
  # are all there and match, with only such a signature allowed to be missing.
  (cd "$work/src"
   for dsc in *.dsc; do
     missing=0
     while read -r sum size name; do
       [ -n "$name" ] || continue
       if [ -f "$name" ]; then
         echo "$sum  $name" | sha256sum -c --quiet - || exit 1
       elif [[ "$name" == *.asc ]]; then
         missing=1
       else
         echo "missing source file $name of $dsc" >&2; exit 1
       fi
     done < <(sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$dsc")
     if [ "$missing" = 1 ]; then dpkg-source --no-check -x "$dsc" >/dev/null
     else dpkg-source -x "$dsc" >/dev/null 2>&1; fi
   done)
  for p in "${packages[@]}"; do
    [ -n "$(find "$work/src" -maxdepth 1 -mindepth 1 -type d -name "$p-*")" ] \
      || { echo "the source of $p could not be fetched" >&2; exit 1; }
  done
  touch "$work/fetched"
fi

src_of() { find "$work/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -1; }

cmake_build() {  # name, cmake options...
  local name=$1; shift
  [ -f "$work/done-$name" ] && return 0
  local src; src=$(src_of "$name")
  echo "== $name ($(basename "$src"))"
  cmake -S "$src" -B "$work/build-$name" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" > "$work/build-$name.log" 2>&1 &&
  cmake --build "$work/build-$name" -j "$jobs" >> "$work/build-$name.log" 2>&1 &&
  cmake --install "$work/build-$name" >> "$work/build-$name.log" 2>&1 \
  || { tail -40 "$work/build-$name.log" >&2; return 1; }
  touch "$work/done-$name"
}

autotools_build() {  # name, configure options...
  local name=$1; shift
  [ -f "$work/done-$name" ] && return 0
  local src; src=$(src_of "$name")
  echo "== $name ($(basename "$src"))"
  mkdir -p "$work/build-$name"
  (cd "$work/build-$name" &&
   PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" CFLAGS="-O2" \
     "$src/configure" --host=x86_64-w64-mingw32 --prefix="$prefix" \
       --enable-static --disable-shared --disable-doc "$@" &&
   make -j "$jobs" && make install) > "$work/build-$name.log" 2>&1 \
   || { tail -40 "$work/build-$name.log" >&2; return 1; }
  touch "$work/done-$name"
}

cmake_build libogg -DINSTALL_DOCS=OFF
cmake_build libvorbis
cmake_build flac -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF \
  -DINSTALL_MANPAGES=OFF -DWITH_OGG=OFF -DWITH_STACK_PROTECTOR=OFF
# These releases of opus and opusfile ship an incomplete CMake set-up or none: their configure
# scripts are the ones that build.
autotools_build opus --disable-extra-programs --disable-stack-protector
autotools_build opusfile --disable-http --disable-examples
# Only the decoder library, with the portable floating-point decoder: impulse
# responses are decoded once, on loading, so no tuned assembly is needed.
autotools_build mpg123 --disable-components --enable-libmpg123 --with-cpu=generic_fpu
cmake_build libpng1.6 -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
cmake_build libjpeg-turbo -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
# The framework's JPEG reader includes the library's internal header too, and
# reads the headers inside a namespace of its own after <windows.h>: there
# `boolean` must be declared again (the same type as rpcndr.h's), not skipped.
if [ ! -f "$work/done-jpeg-headers" ]; then
  cp "$(src_of libjpeg-turbo)/jpegint.h" "$prefix/include/"
  sed -i 's|^#ifndef __RPCNDR_H__.*|#if 1 /* also after rpcndr.h: the same type, maybe in another namespace */|' \
    "$prefix/include/jconfig.h"
  grep -q '^#if 1 /\* also after rpcndr.h' "$prefix/include/jconfig.h"
  touch "$work/done-jpeg-headers"
fi

rm -rf "$work"
echo "$want" > "$stamp"
