# Set-up and everyday commands. `make run` and `make test` work as root on a
# fresh Debian 12 machine: missing packages are installed first.

BUILD_DIR ?= build
JOBS      ?= $(shell nproc)
VST3_DIR  ?= $(HOME)/.vst3

# Debian packages the Linux build and its tests need.
PACKAGES := build-essential cmake ninja-build pkg-config ccache \
            juce-modules-source juce-tools libeigen3-dev nlohmann-json3-dev \
            libgtest-dev libgmock-dev libbenchmark-dev \
            libflac-dev libvorbis-dev libogg-dev libopusfile-dev libpng-dev libjpeg-dev zlib1g-dev \
            xvfb xauth fonts-ipafont-gothic

BUNDLE := $(BUILD_DIR)/GRIVO_artefacts/Release/VST3/GRIVO.vst3

.PHONY: deps configure build run test clean

deps:
	@PACKAGES="$(PACKAGES)" tools/install-packages.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	mkdir -p $(VST3_DIR) out
	rm -rf $(VST3_DIR)/GRIVO.vst3
	cp -r $(BUNDLE) $(VST3_DIR)/
	$(BUILD_DIR)/tools/grivo-host render --plugin $(VST3_DIR)/GRIVO.vst3 --seconds 5 --out out/demo.wav

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) out
