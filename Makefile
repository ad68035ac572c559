# The two commands of the README; everything else is CMake's.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
STRICT_BUILD ?= build-strict
FUZZ_TIME ?= 15
SEEDS ?= 1 2 3
FUZZ_TARGETS := drop_file_fuzz player_record_fuzz module_list_fuzz settings_fuzz \
	telnet_fuzz key_decoder_fuzz colour_code_fuzz
JOBS ?= $(shell nproc)
SAMPLE := $(BUILD)/sample-host
DIST_BUILD ?= build-dist
# The machines of the release archive, each built by cmake/toolchain-<machine>.cmake.
DIST_MACHINES := x86_64 i386 aarch64 armhf
# The unit tests run on these too, under qemu-user: 64-bit ARM, and s390x for
# a big-endian machine.
UNIT_MACHINES := aarch64 s390x
VERSION := $(shell sed -n 's/^\#define KESTRO_VERSION "\(.*\)"/\1/p' driver/version.h)
DIST_ZIP ?= dist/kestro-$(VERSION).zip

.PHONY: all run test test-shuffle test-sanitize screenshots fuzz fuzz-deps deps check bench \
	dist dist-deps test-dist test-dist-deps clean

all: deps
	cmake -S . -B $(BUILD) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Build, make a sample host directory, install the module into it and start a
# local visit; then show what the visit left in the host's files, as the game
# would find them, whatever way it ended.
run: all
	@if [ ! -f $(SAMPLE)/Player.Dat ]; then \
	  $(BUILD)/lordhost sample $(SAMPLE) && $(BUILD)/lordhost thirdparty $(SAMPLE); fi
	cp $(BUILD)/KESTRO.EXE $(SAMPLE)/KESTRO.EXE
	@if ! grep -q 'KESTRO.EXE \*' $(SAMPLE)/3RDPARTY.DAT 2>/dev/null; then \
	  cd $(SAMPLE) && ./KESTRO.EXE INSTALL </dev/null; fi
	@(cd $(SAMPLE) && ./KESTRO.EXE LOCAL); status=$$?; \
	  case $$status in 0) how="normally";; 1) how="on a failure, $(SAMPLE)/DEBUG.MUL says which";; \
	    2) how="on a hang-up or a signal";; 3) how="when the caller's time ran out";; esac; \
	  echo; echo "The visit ended $$how (exit status $$status). What it left in $(SAMPLE):"; \
	  $(BUILD)/lordhost show $(SAMPLE); \
	  echo; echo "To play again today: $(BUILD)/lordhost day $(SAMPLE) 0 reset, then make run"; \
	  exit $$status

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole test binary in one process, in a shuffled order for each seed: no
# test may lean on what an earlier one left behind.
test-shuffle: all
	@for seed in $(SEEDS); do \
	  echo "== tests in shuffled order, seed $$seed"; \
	  (cd $(BUILD) && ./kestro_tests --gtest_shuffle --gtest_random_seed=$$seed --gtest_brief=1) || exit 1; \
	done

# The README's pictures, from two new real visits.
screenshots: all
	docs/screenshots/make-screenshots.sh $(BUILD)

test-sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -DKESTRO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# Every benchmark, run by hand and never by the tests (minutes: idle visits,
# 64 callers): each one's report goes to $(BUILD)/bench/, then one table of
# the figures with the date and the machine, as the README shows it.
bench: all
	tests/bench/figures.sh $(BUILD)

# Each libFuzzer target for FUZZ_TIME seconds, from a copy of its seed corpus
# so the repository's corpus stays as it is. Findings land in
# $(FUZZ_BUILD)/artifacts. Paths are absolute: the targets change directory.
fuzz: fuzz-deps
	cmake -S . -B $(FUZZ_BUILD) -DKESTRO_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@mkdir -p $(FUZZ_BUILD)/artifacts
	@for target in $(FUZZ_TARGETS); do \
	  corpus=$(abspath $(FUZZ_BUILD))/corpus/$$target; \
	  rm -rf $$corpus && mkdir -p $$corpus && cp tests/fuzz/corpus/$$target/* $$corpus/ && \
	  echo "== $$target" && \
	  $(FUZZ_BUILD)/tests/fuzz/$$target $$corpus -max_total_time=$(FUZZ_TIME) -timeout=10 \
	    -rss_limit_mb=2048 -print_final_stats=1 \
	    -artifact_prefix=$(abspath $(FUZZ_BUILD))/artifacts/$$target- 2>$(FUZZ_BUILD)/$$target.log; \
	  status=$$?; grep -E '^#[0-9]+.*DONE' $(FUZZ_BUILD)/$$target.log; \
	  if [ $$status -ne 0 ]; then tail -n 60 $(FUZZ_BUILD)/$$target.log; exit $$status; fi; \
	done

# clang and its fuzzer runtime, for the fuzz targets only.
fuzz-deps:
	@if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' | \
	    clang++ -x c++ -fsanitize=fuzzer -o /dev/null - 2>/dev/null; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y clang libclang-rt-14-dev; \
	  else \
	    echo "Missing clang's fuzzer runtime. Type: sudo apt-get install -y clang libclang-rt-14-dev"; exit 1; \
	  fi; \
	fi

# What the build and the tests need beyond the toolchain.
deps:
	@missing=""; \
	[ -f /usr/include/vterm.h ] || missing="$$missing libvterm-dev"; \
	[ -f /usr/include/gtest/gtest.h ] || missing="$$missing libgtest-dev"; \
	command -v cmake >/dev/null || missing="$$missing cmake"; \
	command -v ansilove >/dev/null || missing="$$missing ansilove"; \
	command -v g++ >/dev/null || missing="$$missing g++"; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	  else \
	    echo "Missing packages. Type: sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi

# The release archive for sysops: FILE_ID.DIZ, the sysop's guide as KESTRO.TXT,
# a fully static KESTRO.EXE for each machine in linux-<machine>/, SHA256SUMS.
dist: dist-deps
	@for machine in $(DIST_MACHINES); do \
	  echo "== KESTRO.EXE for linux-$$machine"; \
	  cmake --no-warn-unused-cli -S . -B $(DIST_BUILD)/$$machine -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$$machine.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DKESTRO_STATIC=ON -DKESTRO_TESTS=OFF \
	    -DCMAKE_EXE_LINKER_FLAGS=-s >/dev/null && \
	  cmake --build $(DIST_BUILD)/$$machine -j $(JOBS) --target kestro || exit 1; \
	done
	@cmake -S . -B $(DIST_BUILD)/tools -DCMAKE_BUILD_TYPE=Release -DKESTRO_TESTS=OFF >/dev/null
	@cmake --build $(DIST_BUILD)/tools -j $(JOBS) --target guide_text
	tools/dist/pack.sh $(DIST_BUILD) $(VERSION) $(DIST_ZIP) $(DIST_MACHINES)

# The archive proven: made a second time from nothing, byte for byte the same;
# its files as a BBS and a sysop want them; each binary on its own machine
# (qemu-user for the others); the unit tests on 64-bit ARM and big-endian s390x.
test-dist: dist test-dist-deps all
	@rm -rf $(DIST_BUILD)-again
	@$(MAKE) --no-print-directory dist DIST_BUILD=$(DIST_BUILD)-again \
	  DIST_ZIP=$(DIST_BUILD)-again/kestro-$(VERSION).zip >$(DIST_BUILD)-again.log 2>&1 || \
	  { tail -n 40 $(DIST_BUILD)-again.log; exit 1; }
	cmp $(DIST_ZIP) $(DIST_BUILD)-again/kestro-$(VERSION).zip
	tests/dist/check-archive.sh $(DIST_ZIP) $(DIST_BUILD)/tools/guide_text
	@rm -rf $(DIST_BUILD)/unpacked && mkdir -p $(DIST_BUILD)/unpacked && \
	  unzip -q $(DIST_ZIP) -d $(DIST_BUILD)/unpacked
	@echo "== each KESTRO.EXE on its own machine, the machines at once"; failed=0; pids=""; \
	for machine in $(DIST_MACHINES); do \
	  KESTRO_RELEASE=$(abspath $(DIST_BUILD))/unpacked $(BUILD)/kestro_machine_tests \
	    --gtest_filter="*/$$machine" --gtest_brief=1 >$(DIST_BUILD)/machine-$$machine.log 2>&1 & \
	  pids="$$pids $$!"; \
	done; \
	for pid in $$pids; do wait $$pid || failed=1; done; \
	for machine in $(DIST_MACHINES); do echo "-- linux-$$machine"; cat $(DIST_BUILD)/machine-$$machine.log; done; \
	exit $$failed

test-dist-deps:
	@missing=""; \
	command -v qemu-aarch64-static >/dev/null || missing="$$missing qemu-user-static"; \
	command -v s390x-linux-gnu-g++ >/dev/null || missing="$$missing g++-s390x-linux-gnu"; \
	command -v file >/dev/null || missing="$$missing file"; \
	command -v unzip >/dev/null || missing="$$missing unzip"; \
	[ -d /usr/src/googletest ] || missing="$$missing googletest"; \
	$(install_missing)

dist-deps:
	@missing=""; \
	command -v cmake >/dev/null || missing="$$missing cmake"; \
	command -v g++ >/dev/null || missing="$$missing g++"; \
	command -v i686-linux-gnu-g++ >/dev/null || missing="$$missing g++-i686-linux-gnu"; \
	command -v aarch64-linux-gnu-g++ >/dev/null || missing="$$missing g++-aarch64-linux-gnu"; \
	command -v arm-linux-gnueabihf-g++ >/dev/null || missing="$$missing g++-arm-linux-gnueabihf"; \
	command -v zip >/dev/null || missing="$$missing zip"; \
	$(install_missing)

# The packages named in $$missing: installed when run as root, else the line
# to type.
define install_missing
if [ -n "$$missing" ]; then \
  if [ "$$(id -u)" = 0 ]; then \
    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
  else \
    echo "Missing packages. Type: sudo apt-get install -y$$missing"; exit 1; \
  fi; \
fi
endef

# The tree stays clean: every target builds with the stricter warnings as
# errors, the sources keep the clang-format style, and two build directories
# give the same program byte for byte.
check: deps
	cmake -S . -B $(STRICT_BUILD) \
	  -DCMAKE_CXX_FLAGS="-Werror -Wshadow -Wconversion -Wsign-conversion" >/dev/null
	cmake --build $(STRICT_BUILD) -j $(JOBS)
	@files=$$(git ls-files '*.cpp' '*.h' 2>/dev/null); \
	[ -n "$$files" ] || files=$$(find door driver game host platform tools tests \
	  -name '*.cpp' -o -name '*.h'); \
	clang-format --dry-run --Werror $$files && echo "clang-format: the tree is in style"
	cmake -S . -B $(STRICT_BUILD)-again \
	  -DCMAKE_CXX_FLAGS="-Werror -Wshadow -Wconversion -Wsign-conversion" >/dev/null
	cmake --build $(STRICT_BUILD)-again -j $(JOBS) --target kestro
	cmp $(STRICT_BUILD)/KESTRO.EXE $(STRICT_BUILD)-again/KESTRO.EXE

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(STRICT_BUILD) $(STRICT_BUILD)-again \
	  $(DIST_BUILD) $(DIST_BUILD)-again $(DIST_BUILD)-again.log dist
