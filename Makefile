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
DIST_BUILD ?= build-dist
# The machines of the release archive, each built by cmake/toolchain-<machine>.cmake.
DIST_MACHINES := x86_64 i386 aarch64 armhf
# The in-process tests run on these too, under qemu-user: 64-bit ARM, and
# s390x for a big-endian machine; each with Debian's name of its architecture.
UNIT_MACHINES := aarch64:arm64 s390x:s390x
# The Windows programs, each built by cmake/toolchain-<machine>.cmake and run
# here under wine: 32-bit (the doors a Windows BBS starts) and 64-bit.
WINDOWS_MACHINES := win32 win64
WINDOWS_BUILD ?= build-windows
WINDOWS_NEEDS := g++-mingw-w64-i686-posix:i686-w64-mingw32-g++-posix \
	g++-mingw-w64-x86-64-posix:x86_64-w64-mingw32-g++-posix wine:wine wine64:/usr/lib/wine/wine64 \
	wine32:/usr/lib/wine/wine
VERSION := $(shell sed -n 's/^\#define KESTRO_VERSION "\(.*\)"/\1/p' services/version.h)
DIST_ZIP ?= dist/kestro-$(VERSION).zip

.PHONY: all exe run test test-fast test-e2e test-shuffle test-sanitize test-screenshots screenshots \
	fuzz fuzz-deps deps print-packages check bench dist test-dist test-foreign windows test-windows \
	test-windows-release clean

# The one list of what the tree needs: Debian's package for each thing, and
# how it is found: a path, or a command on PATH. `make print-packages` prints
# every package name of every list (CI installs them from it).
BUILD_NEEDS := g++:g++ cmake:cmake make:make
LIB_NEEDS := libgtest-dev:/usr/include/gtest/gtest.h libvterm-dev:/usr/include/vterm.h
TOOL_NEEDS := socat:socat inetutils-telnet:telnet ansilove:ansilove clang-format:clang-format \
	exfatprogs:/usr/sbin/mkfs.exfat exfat-fuse:/usr/sbin/mount.exfat-fuse dosfstools:/usr/sbin/mkfs.vfat \
	xinetd:/usr/sbin/xinetd systemd:/usr/bin/systemd-socket-activate ser2net:/usr/sbin/ser2net \
	openssh-server:/usr/sbin/sshd openssh-client:ssh sshfs:sshfs
# The shared directory's benchmark: two machines' links in network namespaces,
# delayed by vde_switch and wirefilter.
BENCH_NEEDS := openssh-server:/usr/sbin/sshd openssh-client:ssh sshfs:sshfs iproute2:ip \
	iputils-ping:ping vde-switch:vde_switch vde-wirefilter:wirefilter
# The release: the cross compilers, zip, and git for the sources' last commit
# time that every file of the archive carries.
DIST_NEEDS := g++-i686-linux-gnu:i686-linux-gnu-g++ g++-aarch64-linux-gnu:aarch64-linux-gnu-g++ \
	g++-arm-linux-gnueabihf:arm-linux-gnueabihf-g++ zip:zip git:git
TEST_DIST_NEEDS := $(DIST_NEEDS) $(WINDOWS_NEEDS) g++-s390x-linux-gnu:s390x-linux-gnu-g++ \
	qemu-user-static:qemu-aarch64-static file:file unzip:unzip binutils:readelf \
	googletest:/usr/src/googletest/CMakeLists.txt
# The fuzz targets: clang and its fuzzer runtime, found by a trial build
# (fuzz-deps), not by a path.
FUZZ_NEEDS := clang:clang++ libclang-rt-14-dev:clang++

# $(call packages,LIST): the package names of LIST, each once.
packages = $(sort $(foreach need,$(1),$(firstword $(subst :, ,$(need)))))
ALL_NEEDS := $(BUILD_NEEDS) $(LIB_NEEDS) $(TOOL_NEEDS) $(BENCH_NEEDS) $(DIST_NEEDS) \
	$(TEST_DIST_NEEDS) $(FUZZ_NEEDS)

# $(call needs,LIST,install): stops make with the one apt-get line to type
# when a package of LIST is missing; with install, as root, installs it instead.
needs = @tools/needs.sh $(2) $(1)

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
# would find them, whatever way it ended. On a terminal, INSTALL's words wait
# for Enter: the visit's first screen would clear them at once.
run:
	$(call needs,$(BUILD_NEEDS),install)
	cmake -S . -B $(BUILD) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target kestro lordhost
	@if [ ! -f $(SAMPLE)/Player.Dat ]; then \
	  $(BUILD)/lordhost sample $(SAMPLE) && $(BUILD)/lordhost thirdparty $(SAMPLE); fi
	cp $(BUILD)/KESTRO.EXE $(SAMPLE)/KESTRO.EXE
	@if ! grep -q 'KESTRO.EXE \*' $(SAMPLE)/3RDPARTY.DAT 2>/dev/null; then \
	  (cd $(SAMPLE) && ./KESTRO.EXE INSTALL </dev/null) || exit 1; \
	  if [ -t 0 ]; then echo; printf 'Press Enter to start the visit. '; read -r reply || true; fi; \
	fi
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

# Every Debian package the build, the tests, the release and the benchmarks
# need, on one line, for `apt-get install -y` (as .ci/run does).
print-packages:
	@echo $(call packages,$(ALL_NEEDS))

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
	$(call needs,$(BENCH_NEEDS),install)
	tests/bench/figures.sh $(BUILD)

# Each libFuzzer target for FUZZ_TIME seconds, from a copy of its seed
# corpus; findings land in $(FUZZ_BUILD)/artifacts.
fuzz: fuzz-deps
	cmake -S . -B $(FUZZ_BUILD) -DKESTRO_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_TIME) $(FUZZ_TARGETS)

# clang and its fuzzer runtime, for the fuzz targets only.
fuzz-deps:
	@tests/fuzz/needs.sh $(call packages,$(FUZZ_NEEDS))

# The release archive for sysops: FILE_ID.DIZ, the sysop's guide as KESTRO.TXT,
# a fully static KESTRO.EXE for each machine in linux-<machine>/ and for each
# Windows in win32/ and win64/ (no timestamp in the PE header, so two builds
# match byte for byte), SHA256SUMS.
dist:
	$(call needs,$(BUILD_NEEDS) $(DIST_NEEDS) $(WINDOWS_NEEDS))
	@for machine in $(DIST_MACHINES); do \
	  echo "== KESTRO.EXE for linux-$$machine"; \
	  cmake --no-warn-unused-cli -S . -B $(DIST_BUILD)/$$machine \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$$machine.cmake -DCMAKE_BUILD_TYPE=Release \
	    -DKESTRO_STATIC=ON -DKESTRO_TESTS=OFF -DCMAKE_EXE_LINKER_FLAGS=-s >/dev/null && \
	  cmake --build $(DIST_BUILD)/$$machine -j $(JOBS) --target kestro || exit 1; \
	done
	@for machine in $(WINDOWS_MACHINES); do \
	  echo "== KESTRO.EXE for $$machine"; \
	  cmake --no-warn-unused-cli -S . -B $(DIST_BUILD)/$$machine \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$$machine.cmake -DCMAKE_BUILD_TYPE=Release \
	    -DKESTRO_TESTS=OFF -DCMAKE_EXE_LINKER_FLAGS="-s -Wl,--no-insert-timestamp" >/dev/null && \
	  cmake --build $(DIST_BUILD)/$$machine -j $(JOBS) --target kestro || exit 1; \
	done
	@cmake -S . -B $(DIST_BUILD)/tools -DCMAKE_BUILD_TYPE=Release -DKESTRO_TESTS=OFF >/dev/null
	@cmake --build $(DIST_BUILD)/tools -j $(JOBS) --target guide_text
	tools/dist/pack.sh $(DIST_BUILD) $(VERSION) $(DIST_ZIP) $(DIST_MACHINES) $(WINDOWS_MACHINES)

# The archive proven: made a second time from nothing, byte for byte the same;
# its files as a BBS and a sysop want them; each binary on its own machine
# (qemu-user for the others), the machines at once; the in-process tests on
# 64-bit ARM and on big-endian s390x.
test-dist:
	$(call needs,$(BUILD_NEEDS) $(LIB_NEEDS) $(TEST_DIST_NEEDS),install)
	@$(MAKE) --no-print-directory dist
	@rm -rf $(DIST_BUILD)-again
	@$(MAKE) --no-print-directory dist DIST_BUILD=$(DIST_BUILD)-again \
	  DIST_ZIP=$(DIST_BUILD)-again/kestro-$(VERSION).zip >$(DIST_BUILD)-again.log 2>&1 || \
	  { tail -n 40 $(DIST_BUILD)-again.log; exit 1; }
	cmp $(DIST_ZIP) $(DIST_BUILD)-again/kestro-$(VERSION).zip
	tests/dist/check-archive.sh $(DIST_ZIP) $(DIST_BUILD)/tools/guide_text
	cmake -S . -B $(BUILD) -DKESTRO_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target kestro_machine_tests
	tests/machines/run.sh $(BUILD) $(DIST_BUILD) $(DIST_ZIP) $(DIST_MACHINES)
	@$(MAKE) --no-print-directory test-foreign

# The in-process tier built for each of UNIT_MACHINES and run there under
# qemu-user, with that architecture's terminal library from Debian.
test-foreign:
	$(call needs,$(BUILD_NEEDS) $(TEST_DIST_NEEDS),install)
	tests/machines/foreign.sh $(DIST_BUILD) $(JOBS) $(UNIT_MACHINES)

# KESTRO.EXE and the tests' stand-in BBS for each of WINDOWS_MACHINES, static:
# nothing but the system's own DLLs beside them.
windows:
	$(call needs,$(BUILD_NEEDS) $(WINDOWS_NEEDS))
	@for machine in $(WINDOWS_MACHINES); do \
	  echo "== KESTRO.EXE for $$machine"; \
	  cmake --no-warn-unused-cli -S . -B $(WINDOWS_BUILD)/$$machine \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$$machine.cmake -DCMAKE_BUILD_TYPE=Release \
	    -DKESTRO_TESTS=OFF >/dev/null && \
	  cmake --build $(WINDOWS_BUILD)/$$machine -j $(JOBS) --target kestro standin_bbs || exit 1; \
	done

# For each of WINDOWS_MACHINES under wine: the in-process tier, then the
# program through a stand-in Windows BBS that hands it the caller's socket.
test-windows:
	$(call needs,$(BUILD_NEEDS) $(LIB_NEEDS) $(WINDOWS_NEEDS) googletest:/usr/src/googletest/CMakeLists.txt,install)
	tests/windows/run.sh $(WINDOWS_BUILD) $(BUILD) $(JOBS) $(WINDOWS_MACHINES)

# The same visits played by the Windows programs of the release archive, as
# they ship (stripped); the archive is made first when missing.
test-windows-release:
	$(call needs,$(BUILD_NEEDS) $(LIB_NEEDS) $(WINDOWS_NEEDS) googletest:/usr/src/googletest/CMakeLists.txt unzip:unzip,install)
	@[ -f $(DIST_ZIP) ] || $(MAKE) --no-print-directory dist
	tests/windows/run.sh $(WINDOWS_BUILD) $(BUILD) $(JOBS) --release $(DIST_ZIP) $(WINDOWS_MACHINES)

# The tree stays clean: every target builds with the stricter warnings as
# errors, the sources keep the clang-format style, and two build directories
# give the same program byte for byte.
check: deps
	cmake -S . -B $(STRICT_BUILD) -DKESTRO_TESTS=ON \
	  -DCMAKE_CXX_FLAGS="-Werror -Wshadow -Wconversion -Wsign-conversion" >/dev/null
	cmake --build $(STRICT_BUILD) -j $(JOBS)
	@files=$$(git ls-files '*.cpp' '*.h' 2>/dev/null); \
	[ -n "$$files" ] || files=$$(find door driver game host platform services tools tests \
	  -name '*.cpp' -o -name '*.h'); \
	clang-format --dry-run --Werror $$files && echo "clang-format: the tree is in style"
	cmake -S . -B $(STRICT_BUILD)-again \
	  -DCMAKE_CXX_FLAGS="-Werror -Wshadow -Wconversion -Wsign-conversion" >/dev/null
	cmake --build $(STRICT_BUILD)-again -j $(JOBS) --target kestro
	cmp $(STRICT_BUILD)/KESTRO.EXE $(STRICT_BUILD)-again/KESTRO.EXE

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(STRICT_BUILD) $(STRICT_BUILD)-again \
	  $(DIST_BUILD) $(DIST_BUILD)-again $(DIST_BUILD)-again.log $(WINDOWS_BUILD) dist
