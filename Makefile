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

.PHONY: all run test test-shuffle test-sanitize screenshots fuzz fuzz-deps deps check bench clean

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
	    2) how="as the line dropped (a hang-up, a signal or the keyboard's end)";; \
	    3) how="when the caller's time ran out or no key came";; esac; \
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
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(STRICT_BUILD) $(STRICT_BUILD)-again
