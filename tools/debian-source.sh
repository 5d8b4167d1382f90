# shellcheck shell=bash
# Fetches and unpacks source packages of this machine's Debian release, for
# the recipes that build libraries from Debian's own sources (they source this
# file). The sources come through a private apt directory holding only a
# deb-src line, so the machine's own apt set-up is left as it was.
#
#   debian_source_dir=DIR   where DIR/src receives the unpacked packages and
#                           DIR/apt holds the private apt directory
#   fetched PACKAGE         fetches and unpacks PACKAGE unless it is unpacked
#                           already; stops the recipe if it cannot
#   src_of PACKAGE          the folder PACKAGE is unpacked in (empty if none)
#
# A package is fetched once: a run that failed half-way finds the sources of
# the earlier one. Fetch one package after another; once unpacked, src_of may
# be called from any number of parallel lanes.

debian_apt_opts=()
debian_fetch() {  # source package
  local dir=${debian_source_dir:?debian_source_dir is not set}
  if [ ${#debian_apt_opts[@]} = 0 ]; then
    mkdir -p "$dir/src" "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial"
    # The archive this machine already installs from, for its own release.
    local release uri
    release=$(. /etc/os-release && echo "$VERSION_CODENAME")
    uri=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' \
          | awk -v rel="$release" '$2 == rel && $3 == "main" { print $1; exit }')
    [ -n "$uri" ] || { echo "no apt archive for $release main is configured" >&2; exit 1; }
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    echo "deb-src [signed-by=$keyring] $uri $release main" > "$dir/apt/sources.list"
    debian_apt_opts=(-o "Dir::Etc::SourceList=$dir/apt/sources.list" -o "Dir::Etc::SourceParts=$dir/apt/none"
                     -o "Dir::State::Lists=$dir/apt/lists" -o "Dir::Cache=$dir/apt/cache"
                     -o "APT::Sandbox::User=root" -qq)
    apt-get "${debian_apt_opts[@]}" update
  fi
  (cd "$dir/src" && apt-get "${debian_apt_opts[@]}" --download-only source "$1" >/dev/null) || true
  # The mirror may lack an upstream tarball's detached signature (.asc), which
  # makes apt-get source give up. apt has checked every file it fetched
  # against the signed index; the package is unpacked once the files it lists
  # are all there and match, with only such a signature allowed to be missing.
  (cd "$dir/src"
   # Without one, ls fails; the check below says what is missing.
   dsc=$(ls "$1"_*.dsc 2>/dev/null | head -1) || true
   [ -n "$dsc" ] || { echo "the source of $1 could not be fetched" >&2; exit 1; }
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
   else dpkg-source -x "$dsc" >/dev/null 2>&1; fi)
}

src_of() {  # source package
  find "${debian_source_dir:?debian_source_dir is not set}/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" \
    2>/dev/null | head -1
}

fetched() {  # source package
  if [ -z "$(src_of "$1")" ]; then debian_fetch "$1"; fi
  [ -n "$(src_of "$1")" ] || { echo "the source of $1 could not be unpacked" >&2; exit 1; }
}
