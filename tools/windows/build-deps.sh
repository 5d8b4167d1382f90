#!/usr/bin/env bash
# Cross-builds, as static libraries for x86_64 Windows, the codec, image and
# transform libraries that Debian ships no MinGW build of, from Debian's own source
# packages. The sources come through a private apt directory holding only a
# deb-src line, so the machine's own apt set-up is left as it was.
#
#   tools/windows/build-deps.sh PREFIX
#
# PREFIX receives include/ and lib/, and a record of how each library in it
# was built: a library whose recipe is unchanged is not built again, so a
# library added to the list builds alone.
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

records="$prefix/.recipes"
work="$prefix.work"
# Earlier versions of this script wrote one stamp for the whole prefix: the
# package list and the script's hash. The two versions that did built every
# library it names as below (their C compiler, the one on PATH, is the MinGW
# GCC named here), so those are taken over; any other prefix without records
# is built afresh.
legacy=" "
if [ -f "$prefix/.built" ]; then
  read -r -a old < "$prefix/.built"
  case "${old[-1]}" in
    e1f246472c1eb848|7b920c4006e1f001) legacy=" ${old[*]:0:${#old[@]}-1} " ;;
  esac
fi
if [ ! -d "$records" ] && [ "$legacy" = " " ]; then
  rm -rf "$prefix" "$work"
fi
mkdir -p "$records" "$work/src"

# Sources are fetched only for the libraries that are built. A run that
# failed half-way leaves its work folder; the next one goes on from there.
. "$here/../debian-source.sh"
debian_source_dir=$work

cmake_build() {  # name, cmake options...
  local name=$1; shift
  fetched "$name"
  local src; src=$(src_of "$name")
  cmake -S "$src" -B "$work/build-$name" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" > "$work/build-$name.log" 2>&1 &&
  cmake --build "$work/build-$name" -j "$jobs" >> "$work/build-$name.log" 2>&1 &&
  cmake --install "$work/build-$name" >> "$work/build-$name.log" 2>&1 \
  || { tail -40 "$work/build-$name.log" >&2; return 1; }
}

# make_args (an array, empty unless the caller sets it) goes to make and
# make install; after_configure (a shell command) runs in the build folder
# between configure and make. Both are for leaving out what a package builds
# beside its library.
autotools_build() {  # name, configure options...
  local name=$1; shift
  fetched "$name"
  local src; src=$(src_of "$name")
  mkdir -p "$work/build-$name"
  (cd "$work/build-$name" &&
   PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" CFLAGS="-O2" \
     "$src/configure" --host=x86_64-w64-mingw32 --prefix="$prefix" \
       CC=x86_64-w64-mingw32-gcc-posix --disable-dependency-tracking \
       --enable-static --disable-shared --disable-doc "$@" &&
   eval "${after_configure:-true}" &&
   make -j "$jobs" ${make_args[@]+"${make_args[@]}"} &&
   make install ${make_args[@]+"${make_args[@]}"}) > "$work/build-$name.log" 2>&1 \
   || { tail -40 "$work/build-$name.log" >&2; return 1; }
}

# Builds and installs one library unless the prefix records the same recipe
# for it: the command with its options and the code of the script it runs.
# With fetch_only set it only fetches the sources of the libraries it would
# build.
build() {  # command (cmake_build, autotools_build or a function of its own), name, options...
  local name=$2
  local recipe
  recipe="$* $( (declare -f "$1"
                case $1 in cmake_build|autotools_build) ;; *) declare -f cmake_build autotools_build ;; esac) \
                | sha256sum | cut -c1-16)"
  if [ -f "$records/$name" ] && [ "$(cat "$records/$name")" = "$recipe" ]; then
    return 0
  fi
  if [[ "$legacy" == *" $name "* ]] && [ ! -f "$records/$name" ]; then
    echo "$recipe" > "$records/$name"
    return 0
  fi
  if [ -n "${fetch_only:-}" ]; then fetched "$name"; return 0; fi
  echo "== $name"
  "$@"
  echo "$recipe" > "$records/$name"
}

# The libraries build in three lanes at once, each in its own order (later
# ones find the earlier ones): most of the time goes to configure scripts and
# libtool, which keep one core busy, and the transform library alone takes
# about as long as the codecs' lane, which ends with the audio-file library
# that needs all of them.
codecs() {
  build cmake_build libogg -DINSTALL_DOCS=OFF
  build cmake_build libvorbis
  build cmake_build flac -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF \
    -DINSTALL_MANPAGES=OFF -DWITH_OGG=OFF -DWITH_STACK_PROTECTOR=OFF
  # These releases of opus and opusfile ship an incomplete CMake set-up or none: their configure
  # scripts are the ones that build.
  build autotools_build opus --disable-extra-programs --disable-stack-protector
  build opusfile_build opusfile
  build mpg123_build mpg123
  build lame_build lame
  build sndfile_build libsndfile
}

# Without the network stream library, which --disable-http leaves as an empty
# shell.
opusfile_build() {  # name
  local make_args=(lib_LTLIBRARIES=libopusfile.la pkgconfig_DATA=opusfile.pc)
  autotools_build "$1" --disable-http --disable-examples
}

# Only the decoder library, with the portable floating-point decoder: impulse
# responses are decoded once, on loading, so no tuned assembly is needed.
# This release's configure has no switch for the players, the output and the
# resampling libraries (it ignores --disable-components): its one Makefile is
# told to build and install none of them, nor their headers and pkg-config
# files.
mpg123_build() {  # name
  local make_args=(bin_PROGRAMS= pkglib_LTLIBRARIES= lib_LTLIBRARIES=src/libmpg123/libmpg123.la
                   dist_man_MANS= nodist_include_HEADERS=src/libmpg123/mpg123.h pkgconfig_DATA=libmpg123.pc)
  autotools_build "$1" --with-cpu=generic_fpu --with-audio=dummy
}

# Only the encoder library, which the audio-file library links for its MPEG
# support (it decodes with mpg123): not the player, the decoder copy inside
# it, the frame analyser or the documents (the last SUBDIRS in the Makefile
# wins).
lame_build() {  # name
  local after_configure="grep -q '^SUBDIRS = mpglib ' Makefile &&
    echo 'SUBDIRS = libmp3lame include' >> Makefile"
  autotools_build "$1" --disable-frontend --disable-decoder --disable-analyzer-hooks --disable-gtktest
}

# The audio-file library that decodes every outside audio file, with the
# codecs above (FLAC, Vorbis, Opus, MPEG): only the library, not its programs,
# examples, tests or documents. Its find modules ask pkg-config, which must
# see only this prefix; a codec they miss would silently leave its formats
# out, so the build checks that both codec groups are in.
sndfile_build() {  # name
  PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" cmake_build "$1" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
    -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=OFF -DINSTALL_MANPAGES=OFF -DBUILD_REGTEST=OFF \
    -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DENABLE_EXPERIMENTAL=OFF -DCMAKE_C_FLAGS=-DFLAC__NO_DLL
  grep -q '^#define HAVE_EXTERNAL_XIPH_LIBS 1' "$work/build-$1/src/config.h" &&
  grep -q '^#define HAVE_MPEG 1' "$work/build-$1/src/config.h" \
    || { echo "libsndfile was configured without its codecs" >&2; return 1; }
  rm -rf "$prefix/share/doc/libsndfile"
}

jpeg_build() {  # name
  cmake_build "$1" -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
  # The framework's JPEG reader includes the library's internal header too, and
  # reads the headers inside a namespace of its own after <windows.h>: there
  # `boolean` must be declared again (the same type as rpcndr.h's), not skipped.
  cp "$(src_of "$1")/jpegint.h" "$prefix/include/"
  sed -i 's|^#ifndef __RPCNDR_H__.*|#if 1 /* also after rpcndr.h: the same type, maybe in another namespace */|' \
    "$prefix/include/jconfig.h"
  grep -q '^#if 1 /\* also after rpcndr.h' "$prefix/include/jconfig.h"
}

images() {
  build cmake_build libpng1.6 -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
  build jpeg_build libjpeg-turbo
}

# The transforms under the convolutions, single precision. SSE2 code paths
# only: MinGW's GCC cannot keep the stack 32-byte aligned that AVX code
# needs. The library's own aligned allocation, since MinGW's C library has no
# memalign.
# Only the library: not its benchmark, test programs, wisdom tool or manual
# (the last SUBDIRS in the Makefile wins).
fftw_build() {  # name
  local after_configure="grep -q '^SUBDIRS = support ' Makefile &&
    echo 'SUBDIRS = support kernel simd-support dft rdft reodft api .' >> Makefile"
  autotools_build "$1" --enable-float --enable-sse2 --with-our-malloc --disable-fortran
}
transforms() {
  build fftw_build fftw3
}

lanes=(transforms codecs images)
# The sources first, one package after another through the one apt directory.
fetch_only=1
for lane in "${lanes[@]}"; do "$lane"; done
fetch_only=
pids=()
for lane in "${lanes[@]}"; do "$lane" & pids+=($!); done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
[ "$failed" = 0 ] || { echo "the Windows libraries did not all build (logs in $work)" >&2; exit 1; }

rm -rf "$work" "$prefix/.built"
