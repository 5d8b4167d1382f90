# Set-up and everyday commands. `make run` and `make test` work as root on a
# fresh Debian 12 machine: missing packages are installed first.

BUILD_DIR ?= build
JOBS      ?= $(shell nproc)
VST3_DIR  ?= $(HOME)/.vst3

# The compiler cache serves every clone of the project on this machine, in
# whatever folder: paths inside the clone reach it relative to the clone.
GRIVO_ROOT := $(abspath $(dir $(lastword $(MAKEFILE_LIST))))
export CCACHE_BASEDIR := $(GRIVO_ROOT)
# Builds with debug information (the sanitizer builds) would otherwise hash
# the folder they were built in, and a new clone would compile them afresh.
export CCACHE_NOHASHDIR := 1
# The framework's core module reads __DATE__ and __TIME__ (for a function the
# project does not call), which kept the cache from ever serving it: each
# build of each configuration compiled it again.
export CCACHE_SLOPPINESS := time_macros
# A miss compiles at once and takes the headers from the compiler's own
# dependency list, instead of running the preprocessor first: on a new
# machine every compile is a miss, and the preprocessor's run was a second
# pass over the framework's headers for each of them.
export CCACHE_DEPEND := 1

# What is built from outside sources once per machine (the Windows build's
# libraries, the VST3 validator) lives outside the clone, in a folder named
# after the recipe that built it, so that a new clone (CI's, for one) finds it
# and a changed recipe builds afresh beside the old one.
GRIVO_CACHE ?= $(or $(XDG_CACHE_HOME),$(if $(HOME),$(HOME)/.cache,/var/cache))/grivo
recipe_key   = $(shell cd $(GRIVO_ROOT) && cat $(1) | sha256sum | cut -c1-16)
# The fetch and unpacking of Debian's source packages, which the recipes that
# build from them share: it is part of each one's key.
DEBIAN_SOURCE := tools/debian-source.sh

# Debian packages the Linux build and its tests need.
PACKAGES := build-essential cmake ninja-build pkg-config ccache \
            juce-modules-source juce-tools libeigen3-dev nlohmann-json3-dev libfftw3-dev \
            libgtest-dev libgmock-dev libbenchmark-dev \
            libflac-dev libvorbis-dev libogg-dev libopus-dev libsndfile1-dev libmpg123-dev libmp3lame-dev libpng-dev libjpeg-dev zlib1g-dev libcurl4-openssl-dev \
            xvfb xauth fonts-noto-cjk fonts-ipafont-gothic openssl \
            libjack-jackd2-dev jackd2

BUNDLE := $(BUILD_DIR)/GRIVO_artefacts/Release/VST3/GRIVO.vst3

# Every build names its compiler, archiver and ranlib instead of taking
# whatever is first on PATH: an archiver of another compiler version cannot
# index the link-time-optimised objects of this one (LLVM 14's llvm-ar on
# LLVM 22's bitcode, for one). The Linux build is Debian's GCC with its own
# archiver wrappers, which load its LTO plug-in.
GCC_TOOLS := -DCMAKE_C_COMPILER=/usr/bin/gcc -DCMAKE_CXX_COMPILER=/usr/bin/g++ \
             -DCMAKE_AR:FILEPATH=/usr/bin/gcc-ar -DCMAKE_RANLIB:FILEPATH=/usr/bin/gcc-ranlib

# The Windows plug-in and standalone application, cross-built with MinGW-w64
# and tested under Wine. GRIVO_WIN_DEPS_CACHE names the prefix of the
# cross-built libraries (shared by every build tree that names it).
WIN_BUILD_DIR        ?= $(BUILD_DIR)/windows
GRIVO_WIN_DEPS_CACHE ?= $(GRIVO_CACHE)/windows-deps-$(call recipe_key,tools/windows/build-deps.sh $(DEBIAN_SOURCE) cmake/MinGWw64.cmake)
# Steinberg's VST3 validator, built from Debian's source package on first use.
GRIVO_VALIDATOR_CACHE ?= $(GRIVO_CACHE)/vst3-validator-$(call recipe_key,tools/validator/build-validator.sh)
WIN_PACKAGES := g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools \
                libz-mingw-w64-dev wine64 dpkg-dev xvfb xauth x11-utils

.PHONY: deps configure build run test linux-test rtsan tsan fuzz-codecs fuzz-build fuzz-check lifecycle-asan fuzz clean \
        windows windows-test

deps:
	@PACKAGES="$(PACKAGES)" tools/install-packages.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release $(GCC_TOOLS) \
	  -DGRIVO_VALIDATOR_CACHE=$(abspath $(GRIVO_VALIDATOR_CACHE))

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Builds only what it plays: the plug-in, the application and the host.
run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target GRIVO_VST3 GRIVO_Standalone grivo-host
	mkdir -p $(VST3_DIR) out
	rm -rf $(VST3_DIR)/GRIVO.vst3
	cp -r $(BUNDLE) $(VST3_DIR)/
	$(BUILD_DIR)/tools/grivo-host render --plugin $(VST3_DIR)/GRIVO.vst3 --seconds 5 --out out/demo.wav

# Tests that need a display start a virtual one of their own, which takes the
# lowest free number, often :0; the framework connects to :0 when DISPLAY is
# unset, so every other test would land on a display that another test owns
# and loses when that test ends (or on another program's, which it loses when
# that program ends). Every step that runs tests (ctest, the sanitizers' test
# programs, the fuzz runs) gets a display name that no server holds.
NO_DISPLAY := DISPLAY=:65500

# Everything runs in two stages. First, side by side: the Linux build and its
# tests; the Windows libraries, the Windows build and its tests; and the fuzz
# build's sanitized codecs. The libraries' recipes spend most of their time in
# configure scripts that keep one core busy, so beside a build they cost little
# time of their own. Then the clang builds one after another: each compiles
# the whole framework, and two at once would need more memory than they gain.
# Every package is installed first, since apt takes one caller at a time.
test:
	@PACKAGES="$(PACKAGES) $(WIN_PACKAGES) $(FUZZ_PACKAGES)" tools/install-packages.sh
	$(MAKE) -j3 linux-test windows-test fuzz-codecs
	$(MAKE) rtsan
	$(MAKE) tsan
	$(MAKE) fuzz-check
	$(MAKE) lifecycle-asan

linux-test: build
	cd $(BUILD_DIR) && $(NO_DISPLAY) ctest --output-on-failure -j $(JOBS) -E '^vst3_validator'
	cd $(BUILD_DIR) && $(NO_DISPLAY) ctest --output-on-failure -V -R '^vst3_validator'

# The sanitizer builds: clang 22 with LLVM 22's own archiver and ranlib
# (package llvm-22; clang-22 only recommends it), and without link-time
# optimisation. Without it the archives hold plain machine code, which no
# archiver or linker plug-in of another LLVM version can misread, and a
# sanitizer run gains nothing from it but link time.
CLANG_PACKAGES := clang-22 libclang-rt-22-dev llvm-22
# Clang reads the project's own code with the framework's recommended
# warnings as GCC does (cmake/GrivoWarnings.cmake), and finds a few that GCC
# does not: CLANG_WERROR=ON holds its builds to the same rule (a warning is
# an error), OFF shows the warnings and builds on.
CLANG_WERROR   ?= ON
CLANG_TOOLS    := -DCMAKE_C_COMPILER=/usr/bin/clang-22 -DCMAKE_CXX_COMPILER=/usr/bin/clang++-22 \
                  -DCMAKE_AR:FILEPATH=/usr/bin/llvm-ar-22 -DCMAKE_RANLIB:FILEPATH=/usr/bin/llvm-ranlib-22 \
                  -DGRIVO_LTO=OFF -DGRIVO_WERROR=$(CLANG_WERROR)

# The audio tests again, built with clang's real-time sanitizer: a lock,
# allocation or blocking call reached from a function marked
# GRIVO_NONBLOCKING stops the run with a report. Only the test folders whose
# code runs on the audio thread are built (the signal parts, the processor,
# MIDI, and the neural runtime's own program). Template bodies are parsed
# late because newer clang rejects an unused constructor template in the
# framework's plug-in instance header.
RTSAN_DIR      ?= build-rtsan
RTSAN_FLAGS    := -fsanitize=realtime -fdelayed-template-parsing
RTSAN_FOLDERS  := amp;files;processor;midi
# Left out: the one test that breaks the calling contract on purpose to see
# process throw; an exception leaving a marked function keeps the sanitizer's
# real-time scope open for the rest of the thread.
RTSAN_FILTER   ?= -SequentialModel.ProcessChecksFramesBeforeAnyChildRuns
rtsan: deps
	@PACKAGES="$(CLANG_PACKAGES)" tools/install-packages.sh
	cmake -S . -B $(RTSAN_DIR) -G Ninja -DGRIVO_BUILD_TESTS=ON $(CLANG_TOOLS) -DGRIVO_TESTED_FOLDERS="$(RTSAN_FOLDERS)" \
	  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -g1 -DNDEBUG" \
	  -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" \
	  -DCMAKE_CXX_FLAGS="$(RTSAN_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=realtime"
	cmake --build $(RTSAN_DIR) -j $(JOBS) --target grivo_tests grivo_nam_tests
	$(NO_DISPLAY) RTSAN_OPTIONS=halt_on_error=true $(RTSAN_DIR)/tests/grivo_nam_tests --gtest_brief=1 --gtest_filter='$(RTSAN_FILTER)'
	$(NO_DISPLAY) RTSAN_OPTIONS=halt_on_error=true $(RTSAN_DIR)/tests/grivo_tests --gtest_brief=1 --gtest_filter='$(RTSAN_FILTER)'

# The thread sanitizer over the user impulse response's hand-over to the
# audio thread, reloaded while another thread plays (tests/tsan): clang
# without link-time optimisation, building only that engine, its test and the
# two framework modules they use.
TSAN_DIR    ?= build-tsan
TSAN_FLAGS  := -fsanitize=thread -fdelayed-template-parsing
tsan: deps
	@PACKAGES="$(CLANG_PACKAGES)" tools/install-packages.sh
	cmake -S . -B $(TSAN_DIR) -G Ninja -DGRIVO_BUILD_TESTS=OFF -DGRIVO_TSAN=ON $(CLANG_TOOLS) \
	  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -g1 -DNDEBUG" \
	  -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" \
	  -DCMAKE_CXX_FLAGS="$(TSAN_FLAGS)" -DCMAKE_C_FLAGS="-fsanitize=thread" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
	cmake --build $(TSAN_DIR) -j $(JOBS) --target grivo_tsan_tests
	cd $(TSAN_DIR) && $(NO_DISPLAY) ctest --output-on-failure --no-tests=error

# Fuzz targets (tests/fuzz) built with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of their own. Each target first
# replays the stored regression inputs, then fuzzes from seeds the project's
# generators make; any finding fails (tests/fuzz/run-fuzz.sh).
#  - fuzz-check (part of `make test`): FUZZ_RUNS inputs per target from the
#    fixed FUZZ_SEED, so that every run of a commit tries the same inputs
#    (counts for about 15 to 40 s per target on a machine of 2 cores; the
#    settings target starts a processor per input, the processing target
#    prepares one at other rates);
#  - fuzz: open-ended, FUZZ_SECONDS per target from a new seed each time. Run
#    it before landing a change to a parser; a finding becomes a regression
#    input under tests/fuzz/regressions/<target>/ with its fix.
# The audio-file library and its codecs that the fuzz build links, built
# once per machine from Debian's sources with the same sanitizers and the
# fuzzer's coverage hooks (tools/fuzz/build-sanitized-codecs.sh), so that a
# fault inside the library is reported where it happens.
GRIVO_FUZZ_CODECS_CACHE ?= $(GRIVO_CACHE)/fuzz-codecs-$(call recipe_key,tools/fuzz/build-sanitized-codecs.sh $(DEBIAN_SOURCE))
FUZZ_PACKAGES := $(CLANG_PACKAGES) dpkg-dev
FUZZ_DIR     ?= build-fuzz
FUZZ_RUNS    ?= model_document=600,host_state=600,preset=600,impulse_response=200,settings=100,processing=60,state_paths=300,xml_nesting=300,midi_settings=400,audio_structure=200,decoding=5000,decoder_answer=20000
FUZZ_SEED    ?= 1
FUZZ_SECONDS ?= 300
# Targets fuzzed at once: one core each, and at most four, which bounds the
# memory that their sanitizers may take together.
FUZZ_JOBS    ?= $(shell n=$(JOBS); echo $$(( n > 4 ? 4 : n )))
FUZZ_FLAGS   := -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize=function \
                -fno-omit-frame-pointer -fdelayed-template-parsing
fuzz-codecs:
	@PACKAGES="$(FUZZ_PACKAGES)" tools/install-packages.sh
	JOBS=$(JOBS) nice tools/fuzz/build-sanitized-codecs.sh $(GRIVO_FUZZ_CODECS_CACHE)

fuzz-build: deps fuzz-codecs
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DGRIVO_FUZZ=ON -DGRIVO_BUILD_TESTS=OFF $(CLANG_TOOLS) \
	  -DGRIVO_FUZZ_CODECS=$(abspath $(GRIVO_FUZZ_CODECS_CACHE)) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
	  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" \
	  -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" -DCMAKE_C_FLAGS="-fsanitize=address,undefined,fuzzer-no-link" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target grivo_fuzz

fuzz-check: fuzz-build
	$(NO_DISPLAY) FUZZ_JOBS=$(FUZZ_JOBS) tests/fuzz/run-fuzz.sh $(FUZZ_DIR) runs $(FUZZ_RUNS) $(FUZZ_SEED)

# The hosted plug-in's life looped (tests/host/LifecycleTest.cpp) under the
# fuzz build's sanitizers, with that build's plug-in bundle.
lifecycle-asan: fuzz-build
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target grivo_host_lifecycle
	cd $(FUZZ_DIR) && $(NO_DISPLAY) ctest --output-on-failure --no-tests=error -R '^host_lifecycle'

fuzz: fuzz-build
	$(NO_DISPLAY) FUZZ_JOBS=$(FUZZ_JOBS) tests/fuzz/run-fuzz.sh $(FUZZ_DIR) seconds $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) $(RTSAN_DIR) $(TSAN_DIR) $(FUZZ_DIR) out

windows:
	@PACKAGES="$(WIN_PACKAGES) $(PACKAGES)" tools/install-packages.sh
	JOBS=$(JOBS) tools/windows/build-deps.sh $(GRIVO_WIN_DEPS_CACHE)
	cmake -S . -B $(WIN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/MinGWw64.cmake -DGRIVO_BUILD_TESTS=OFF -DGRIVO_FFTW=ON \
	  -DCMAKE_PREFIX_PATH=$(abspath $(GRIVO_WIN_DEPS_CACHE)) -DGRIVO_WIN_DEPS=$(abspath $(GRIVO_WIN_DEPS_CACHE)) \
	  -DGRIVO_LINUX_BUILD=$(abspath $(BUILD_DIR))
	cmake --build $(WIN_BUILD_DIR) -j $(JOBS)

windows-test: build windows
	cd $(WIN_BUILD_DIR) && $(NO_DISPLAY) ctest --output-on-failure -j $(JOBS)
