#!/usr/bin/env bash
# Builds libsndfile and the codecs it decodes with (Ogg, Vorbis, FLAC, Opus,
# mpg123 and lame, the versions Debian 12's libsndfile 1.2.0 links) from
# Debian's own source packages, with clang's AddressSanitizer and
# UndefinedBehaviorSanitizer and libFuzzer's coverage hooks, as static,
# position-independent archives: the fuzz build links them, so that a fault
# inside the library is reported where it happens and the fuzzer sees the
# library's branches.
#
#   tools/fuzz/build-sanitized-codecs.sh PREFIX
#
# PREFIX receives include/ and lib/ (and lib/pkgconfig/). The sources come
# through a private apt directory holding only a deb-src line, so the
# machine's own apt set-up is left as it was. A finished prefix is not built
# again; a run that failed half-way goes on from its work folder.
set -euo pipefail

prefix=$(realpath -m "${1:?usage: build-sanitized-codecs.sh PREFIX}")
jobs=${JOBS:-2}
cc=${FUZZ_CC:-/usr/bin/clang-22}
cxx=${FUZZ_CXX:-/usr/bin/clang++-22}
ar=${FUZZ_AR:-/usr/bin/llvm-ar-22}
ranlib=${FUZZ_RANLIB:-/usr/bin/llvm-ranlib-22}
# The libraries are built as the fuzz targets are: optimised enough to run
# fast, with line tables for the reports.
flags="-O1 -gline-tables-only -fno-omit-frame-pointer -fPIC -fsanitize=address,undefined,fuzzer-no-link"

# Several build trees may share one prefix: one builds, the others wait.
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
[ -f "$prefix/.built" ] && exit 0

work="$prefix.work"
mkdir -p "$work/src" "$work/done"

. "$(dirname "$0")/../debian-source.sh"
debian_source_dir=$work

# pkg-config and CMake see only this prefix's codecs, never the machine's
# uninstrumented shared ones.
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"

cmake_build() {  # name, cmake options...
  local name=$1; shift
  local src; src=$(src_of "$name")
  cmake -S "$src" -B "$work/build-$name" -G Ninja -Wno-dev \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-DNDEBUG" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_AR:FILEPATH="$ar" -DCMAKE_RANLIB:FILEPATH="$ranlib" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" > "$work/build-$name.log" 2>&1 &&
  nice cmake --build "$work/build-$name" -j "$jobs" >> "$work/build-$name.log" 2>&1 &&
  cmake --install "$work/build-$name" >> "$work/build-$name.log" 2>&1 \
  || { tail -40 "$work/build-$name.log" >&2; return 1; }
}

# make_args (an array, empty unless the caller sets it) goes to make and
# make install; after_configure (a shell command) runs in the build folder
# between configure and make.
autotools_build() {  # name, configure options...
  local name=$1; shift
  local src; src=$(src_of "$name")
  mkdir -p "$work/build-$name"
  (cd "$work/build-$name" &&
   CC="$cc" AR="$ar" RANLIB="$ranlib" CFLAGS="$flags" LDFLAGS="-fsanitize=address,undefined" \
     "$src/configure" --prefix="$prefix" --libdir="$prefix/lib" --disable-dependency-tracking \
       --enable-static --disable-shared --with-pic --disable-doc "$@" &&
   eval "${after_configure:-true}" &&
   nice make -j "$jobs" ${make_args[@]+"${make_args[@]}"} &&
   make install ${make_args[@]+"${make_args[@]}"}) > "$work/build-$name.log" 2>&1 \
   || { tail -40 "$work/build-$name.log" >&2; return 1; }
}

# Each library once: a finished one is marked in the work folder.
build() {  # command, name, options...
  local name=$2
  [ -f "$work/done/$name" ] && return 0
  echo "== $name (sanitized)"
  "$@"
  touch "$work/done/$name"
}

# Only the decoder library, with the portable floating-point decoder (no
# assembly, which the sanitizers cannot see into).
mpg123_build() {  # name
  local make_args=(bin_PROGRAMS= pkglib_LTLIBRARIES= lib_LTLIBRARIES=src/libmpg123/libmpg123.la
                   dist_man_MANS= nodist_include_HEADERS=src/libmpg123/mpg123.h pkgconfig_DATA=libmpg123.pc)
  autotools_build "$1" --with-cpu=generic_fpu --with-audio=dummy --disable-modules
}

# Only the encoder library, which the audio-file library links for its MPEG
# support (it decodes with mpg123).
lame_build() {  # name
  local after_configure="grep -q '^SUBDIRS = mpglib ' Makefile &&
    echo 'SUBDIRS = libmp3lame include' >> Makefile"
  autotools_build "$1" --disable-frontend --disable-decoder --disable-analyzer-hooks --disable-gtktest
}

# The audio-file library, with every codec above; the build checks that both
# codec groups are in, since a codec its find modules miss would silently
# leave its formats out.
sndfile_build() {  # name
  cmake_build "$1" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
    -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=OFF -DINSTALL_MANPAGES=OFF -DBUILD_REGTEST=OFF \
    -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DENABLE_EXPERIMENTAL=OFF
  grep -q '^#define HAVE_EXTERNAL_XIPH_LIBS 1' "$work/build-$1/src/config.h" &&
  grep -q '^#define HAVE_MPEG 1' "$work/build-$1/src/config.h" \
    || { echo "libsndfile was configured without its codecs" >&2; return 1; }
  # Every codec it found must be this prefix's archive.
  if grep -E '_LIBRARY(_RELEASE)?:FILEPATH=' "$work/build-$1/CMakeCache.txt" | grep -v -e "=$prefix/" -e "-NOTFOUND$" \
       | grep -Ei 'ogg|vorbis|flac|opus|mpg123|lame'; then
    echo "libsndfile found a codec outside $prefix" >&2; return 1
  fi
}

packages=(libogg libvorbis flac opus mpg123 lame libsndfile)
for p in "${packages[@]}"; do [ -f "$work/done/$p" ] || fetched "$p"; done

build cmake_build libogg -DINSTALL_DOCS=OFF
build cmake_build libvorbis
build cmake_build flac -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF \
  -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON -DWITH_STACK_PROTECTOR=OFF -DWITH_ASM=OFF
# This release of opus ships an incomplete CMake set-up: its configure script
# is the one that builds.
build autotools_build opus --disable-extra-programs --disable-stack-protector --disable-asm --disable-rtcd
build mpg123_build mpg123
build lame_build lame
build sndfile_build libsndfile

rm -rf "$prefix/share/doc" "$prefix/share/man"
rm -rf "$work"
touch "$prefix/.built"
