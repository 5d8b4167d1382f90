#!/bin/sh
# Builds Steinberg's VST3 validator once into CACHE and leaves
# CACHE/validator behind; a later call with the program
# present does nothing. The SDK comes from the original tarballs of Debian's
# vst3sdk source package of the trixie release, fetched with apt through a
# private apt directory, so the machine's own apt setup stays untouched.
# Several build trees may share one CACHE: one builds, the others wait.
# Usage: build-validator.sh CACHE
set -u
cache=$1
program="$cache/validator"
[ -x "$program" ] && exit 0

fail() {
    echo "VST3 validator unavailable: $*" >&2
    exit 1
}

mkdir -p "$cache" || fail "cannot create $cache"
exec 9> "$cache/.lock" || fail "cannot create $cache/.lock"
flock 9 || fail "cannot lock $cache/.lock"
[ -x "$program" ] && exit 0
apt="$cache/apt"
rm -rf "$apt" "$cache/src" "$cache/sdk" "$cache/sdk-build"
mkdir -p "$apt/etc/sources.list.d" "$apt/etc/preferences.d" "$apt/lists/partial" \
         "$apt/cache/archives/partial" "$cache/src" || fail "cannot create $apt"

# The Debian mirror this machine already uses (first non-security entry).
mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
             sed -n 's/^URIs:[[:space:]]*//p' | tr ' ' '\n' | grep -v security | head -n 1)
[ -n "$mirror" ] || mirror=$(grep -hs '^deb ' /etc/apt/sources.list |
                                 grep -v security | awk '{ print $2 }' | grep '^http' | head -n 1)
[ -n "$mirror" ] || fail "no Debian mirror found in this machine's apt sources"

keyring=/usr/share/keyrings/debian-archive-keyring.gpg
[ -r "$keyring" ] || fail "Debian's archive keyring ($keyring) is missing"
echo "deb-src [signed-by=$keyring] $mirror trixie main" > "$apt/etc/sources.list"

set -- -o Dir::Etc::SourceList="$apt/etc/sources.list" \
       -o Dir::Etc::SourceParts="$apt/etc/sources.list.d" \
       -o Dir::Etc::PreferencesParts="$apt/etc/preferences.d" \
       -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" \
       -o Dir::State::status=/dev/null -o APT::Get::List-Cleanup=0 -o APT::Sandbox::User=root

apt-get "$@" -q update > "$cache/apt-update.log" 2>&1 ||
    fail "apt-get update of the trixie sources failed (see $cache/apt-update.log)"
# The archive serves the original tarballs; a missing .dsc or packaging
# tarball only makes apt-get report an error, which the check below judges.
(cd "$cache/src" && apt-get "$@" -q source --download-only vst3sdk > "$cache/apt-source.log" 2>&1)
ls "$cache"/src/vst3sdk_*.orig.tar.* > /dev/null 2>&1 ||
    fail "the archive did not serve vst3sdk's original tarballs (see $cache/apt-source.log)"

# The main tarball holds the top folder; each component tarball orig-NAME
# holds one subfolder (public-sdk is the SDK's public.sdk folder).
sdk="$cache/sdk"
mkdir -p "$sdk"
for tarball in "$cache"/src/vst3sdk_*.orig*.tar.*; do
    component=$(basename "$tarball" | sed -n 's/.*\.orig-\(.*\)\.tar\..*/\1/p')
    case "$component" in
        "") target="$sdk" ;;
        public-sdk) target="$sdk/public.sdk" ;;
        *) target="$sdk/$component" ;;
    esac
    mkdir -p "$target"
    tar xf "$tarball" -C "$target" --strip-components=1 || fail "cannot unpack $tarball"
done

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$sdk" -B "$cache/sdk-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF \
      -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_RUN_VST_VALIDATOR=OFF \
      > "$cache/sdk-configure.log" 2>&1 ||
    fail "configuring the VST3 SDK failed (see $cache/sdk-configure.log)"
cmake --build "$cache/sdk-build" --target validator -j "$jobs" > "$cache/sdk-build.log" 2>&1 ||
    fail "building the validator failed (see $cache/sdk-build.log)"
built=$(find "$cache/sdk-build" -type f -name validator -perm -u+x | head -n 1)
[ -n "$built" ] || fail "the SDK build left no validator program"
cp "$built" "$program.tmp" && mv "$program.tmp" "$program" || fail "cannot install $program"
# Keep the program only: the sources and objects are not needed again.
rm -rf "$apt" "$cache/src" "$cache/sdk" "$cache/sdk-build"
echo "VST3 validator built into $program"
