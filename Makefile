# The two commands of the README; everything else is CMake's.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
SAMPLE := $(BUILD)/sample-host

.PHONY: all run test test-sanitize deps clean

all: deps
	cmake -S . -B $(BUILD) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Build, make a sample host directory, install the module into it and start a local visit.
run: all
	@if [ ! -f $(SAMPLE)/Player.Dat ]; then \
	  $(BUILD)/lordhost sample $(SAMPLE) && $(BUILD)/lordhost thirdparty $(SAMPLE); fi
	cp $(BUILD)/KESTRO.EXE $(SAMPLE)/KESTRO.EXE
	@if ! grep -q 'KESTRO.EXE \*' $(SAMPLE)/3RDPARTY.DAT 2>/dev/null; then \
	  cd $(SAMPLE) && ./KESTRO.EXE INSTALL </dev/null; fi
	cd $(SAMPLE) && ./KESTRO.EXE LOCAL

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -DKESTRO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# What the build and the tests need beyond the toolchain.
deps:
	@missing=""; \
	[ -f /usr/include/vterm.h ] || missing="$$missing libvterm-dev"; \
	[ -f /usr/include/gtest/gtest.h ] || missing="$$missing libgtest-dev"; \
	command -v cmake >/dev/null || missing="$$missing cmake"; \
	command -v g++ >/dev/null || missing="$$missing g++"; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	  else \
	    echo "Missing packages. Type: sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
