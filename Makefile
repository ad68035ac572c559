# The README's commands; everything else is CMake's.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
STRICT_BUILD ?= build-strict
FUZZ_TIME ?= 15
SEEDS ?= 1 2 3
FUZZ_TARGETS := drop_file_fuzz player_record_fuzz module_list_fuzz settings_fuzz \
	telnet_fuzz key_decoder_fuzz colour_code_fuzz
JOBS ?= $(shell nproc)
# The real-program tests spend their time waiting on real visits, not on a
# CPU: on two cores 16 at once take 40 s where 8 take over a minute, and
# every timing they check still holds.
E2E_JOBS ?= 16
SAMPLE := $(BUILD)/sample-host

.PHONY: all exe run test test-fast test-e2e test-shuffle test-sanitize test-screenshots screenshots \
	fuzz fuzz-deps deps check bench clean

# Debian's package for each thing needed, and how it is found: a path, or a
# command on PATH.
BUILD_NEEDS := g++:g++ cmake:cmake make:make
LIB_NEEDS := libgtest-dev:/usr/include/gtest/gtest.h libvterm-dev:/usr/include/vterm.h
TOOL_NEEDS := socat:socat inetutils-telnet:telnet ansilove:ansilove clang-format:clang-format \
	exfatprogs:/usr/sbin/mkfs.exfat exfat-fuse:/usr/sbin/mount.exfat-fuse dosfstools:/usr/sbin/mkfs.vfat \
	xinetd:/usr/sbin/xinetd systemd:/usr/bin/systemd-socket-activate ser2net:/usr/sbin/ser2net

# $(call needs,LIST,install): stops make with the one apt-get line to type
# when a package of LIST is missing; with install, as root, installs it instead.
define needs
@missing=""; \
for need in $(1); do \
  what=$${need#*:}; \
  case $$what in /*) [ -e "$$what" ];; *) command -v "$$what" >/dev/null;; esac || \
    missing="$$missing $${need%%:*}"; \
done; \
if [ -n "$$missing" ]; then \
  if [ "$(2)" = install ] && [ "$$(id -u)" = 0 ]; then \
    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
  else \
    sudo=""; [ "$$(id -u)" = 0 ] || sudo="sudo "; \
    echo "Missing packages. Type: $${sudo}apt-get install -y$$missing"; exit 1; \
  fi; \
fi
endef

# Building never installs anything.
all:
	$(call needs,$(BUILD_NEEDS) $(LIB_NEEDS))
	cmake -S . -B $(BUILD) -DKESTRO_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The program alone, for a sysop: a C++ compiler and CMake are all it needs.
exe:
	$(call needs,$(BUILD_NEEDS))
	cmake -S . -B $(BUILD) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target kestro
	@echo "Built $(BUILD)/KESTRO.EXE"

# Build, make a sample host directory, install the module into it and start a
# local visit; then show what the visit left in the host's files, as the game
# would find them, whatever way it ended.
run:
	$(call needs,$(BUILD_NEEDS))
	cmake -S . -B $(BUILD) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target kestro lordhost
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

# Everything the build and the tests use; as root, what is missing is installed.
deps:
	$(call needs,$(BUILD_NEEDS) $(LIB_NEEDS) $(TOOL_NEEDS),install)

# Both tiers: the in-process tests, then the real-program ones (minutes).
test: deps
	@$(MAKE) --no-print-directory all
	cd $(BUILD) && ctest -L fast --output-on-failure -j $(JOBS)
	cd $(BUILD) && ctest -L e2e --output-on-failure -j $(E2E_JOBS)

# The in-process tier alone, in seconds: the maintainer's loop.
test-fast:
	$(call needs,$(BUILD_NEEDS) $(LIB_NEEDS),install)
	cmake -S . -B $(BUILD) -DKESTRO_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target kestro_tests
	cd $(BUILD) && ./kestro_tests --gtest_brief=1

# The real-program tier alone.
test-e2e: deps
	@$(MAKE) --no-print-directory all
	cd $(BUILD) && ctest -L e2e --output-on-failure -j $(E2E_JOBS)

# The in-process tests in one process, in a shuffled order for each seed: no
# test may lean on what an earlier one left behind. (A real-program test
# starts a process of its own, so it has nothing to leave.)
test-shuffle:
	$(call needs,$(BUILD_NEEDS) $(LIB_NEEDS),install)
	cmake -S . -B $(BUILD) -DKESTRO_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target kestro_tests
	@for seed in $(SEEDS); do \
	  echo "== tests in shuffled order, seed $$seed"; \
	  (cd $(BUILD) && ./kestro_tests --gtest_shuffle --gtest_random_seed=$$seed --gtest_brief=1) || exit 1; \
	done

# The in-process tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	$(call needs,$(BUILD_NEEDS) $(LIB_NEEDS),install)
	cmake -S . -B $(ASAN_BUILD) -DKESTRO_SANITIZE=ON -DKESTRO_TESTS=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target kestro_tests
	cd $(ASAN_BUILD) && ctest -L fast --output-on-failure -j $(JOBS)

# The README's pictures, from two new real visits; then the check that each
# kept picture shows its moment.
screenshots:
	$(call needs,$(BUILD_NEEDS) $(LIB_NEEDS) ansilove:ansilove)
	@$(MAKE) --no-print-directory all
	docs/screenshots/make-screenshots.sh $(BUILD)
	cd $(BUILD) && ./kestro_e2e_tests --gtest_filter='Screenshots.*' --gtest_brief=1

# The screenshots' script renders every moment anew into a scratch directory
# and each picture is checked; the kept set is left as it is.
test-screenshots: deps
	@$(MAKE) --no-print-directory all
	cd $(BUILD) && ctest -L screenshots --output-on-failure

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
